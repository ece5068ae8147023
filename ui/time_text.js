// "hh:mm:ss" for a number of seconds; each part has at least two digits.
export function secsToTimeStr(iSecsNum) {
  const hours = Math.floor(iSecsNum / 3600);
  const minutes = Math.floor((iSecsNum - hours * 3600) / 60);
  const seconds = iSecsNum - hours * 3600 - minutes * 60;
  return [hours, minutes, seconds].map((part) => String(part).padStart(2, '0')).join(':');
}
