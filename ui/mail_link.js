// The mail link of "Send Report": a prepared report for the user's own mail program.

// Percent-encodes a value of the body. Mail bodies end their lines in CR LF, so the reported
// text's line breaks become CR LF first.
export function encodeMailValue(value) {
  return encodeURIComponent(String(value ?? '').replace(/\r\n|\n|\r/g, '\r\n'));
}

export function supportMailLink(address, appVersion, errorId, errorMessage) {
  return `mailto:${address}` +
    '?subject=Tarnwick%20Error%20Report' +
    '&body=Application%20%3A%20Tarnwick%0D%0AApplication%20Version%20%3A%20' +
    encodeMailValue(appVersion) +
    '%0D%0AError%20ID%20%3A%20' +
    encodeMailValue(errorId) +
    '%0D%0ADetails%20%3A%20' +
    encodeMailValue(errorMessage) +
    '%0D%0A%0D%0A';
}
