// What every document of the app reaches as `View`: the script's way to report an error.
export const View = Object.freeze({
  // Logs the error and shows the error dialogue; resolves when the user has closed it.
  errorAlert(iErrId, strErrMsg) {
    return globalThis.view.tisErrorAlert(iErrId, strErrMsg);
  },
});
