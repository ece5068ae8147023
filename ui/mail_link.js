// The mail link of "Send Report": a prepared report for the user's own mail program.

// Percent-encodes a value of the body. Mail bodies end their lines in CR LF, so the reported
// text's line breaks become CR LF first.
export function encodeMailValue(value) {
  return encodeURIComponent(String(value ?? '').replace(/\r\n|\n|\r/g, '\r\n'));
}

export const ReportSubject = 'Tarnwick Error Report';

// The report's body as the user reads it, with the message's own line breaks.
export function reportBody(appVersion, errorId, errorMessage) {
  return `Application : Tarnwick\nApplication Version : ${appVersion ?? ''}\nError ID : ${errorId ?? ''}\n` +
    `Details : ${errorMessage ?? ''}\n\n`;
}

export function supportMailLink(address, appVersion, errorId, errorMessage) {
  return `mailto:${address}?subject=${encodeMailValue(ReportSubject)}` +
    `&body=${encodeMailValue(reportBody(appVersion, errorId, errorMessage))}`;
}

// The report to paste into a mail by hand, when no mail program takes the link.
export function supportReportText(address, appVersion, errorId, errorMessage) {
  return `To: ${address}\nSubject: ${ReportSubject}\n\n${reportBody(appVersion, errorId, errorMessage)}`;
}
