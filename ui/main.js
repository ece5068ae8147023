'use strict';

// Shows an error reported by native code and resolves when the user has closed it. The texts
// are shown as text, never interpreted as markup.
function showError(strAppVersion, iErrorId, strErrMsg) {
  const box = document.getElementById('error_box');
  document.getElementById('error_version').textContent = String(strAppVersion);
  document.getElementById('error_id').textContent = String(iErrorId);
  document.getElementById('error_message').textContent = String(strErrMsg);
  box.hidden = false;
  return new Promise((resolve) => {
    document.getElementById('error_ok').addEventListener('click', () => {
      box.hidden = true;
      resolve();
    }, { once: true });
  });
}
