// The error dialogue's details, as markup in which the reported texts show literally.

export function escapeMarkup(text) {
  return String(text ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

// Escaped, with each line break shown as a line break.
export function messageMarkup(text) {
  return escapeMarkup(text).replace(/\r\n|\n|\r/g, '<br/>');
}

export function errorDetailsMarkup(appVersion, errorId, errorMessage) {
  return `<p>Application Version : ${escapeMarkup(appVersion)}</p>` +
    `<p>Error ID : ${escapeMarkup(errorId)}</p>` +
    `<p>Details : ${messageMarkup(errorMessage)}</p>`;
}
