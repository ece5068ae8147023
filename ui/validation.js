// The rules and texts of the form's validators, free of any window so that they can be tested
// on their own. The checks read a field's text as the native side will read it: a number field
// that holds no integer is stored as 0 and then forced into range, so it is flagged here.

export const NumSnapsRange = Object.freeze({ min: 1, max: 500 });
export const SnapsIntervalRange = Object.freeze({ min: 1, max: 36000 });
export const SnapsTimeoutRange = Object.freeze({ min: 10, max: 600 });
// VirtualBox nests at most 250 snapshots, so a series can never keep more.
export const KeepNewestRange = Object.freeze({ min: 1, max: 250 });

export function rangeText(range) {
  return `Must be integer in [${range.min},${range.max}].`;
}

export function isIntegerInRange(text, range) {
  const trimmed = String(text ?? '').trim();
  if (trimmed === '')
    return false;
  const value = Number(trimmed);
  return Number.isInteger(value) && value >= range.min && value <= range.max;
}

// "Snapshots to Keep" matters only while "Keep Only the Newest" is on; then it must be in range,
// as the series would otherwise delete snapshots by a number nobody chose.
export function isKeepNewestUsable(isKeepNewest, text) {
  return !isKeepNewest || isIntegerInRange(text, KeepNewestRange);
}

export const NoMachinesText =
  'No virtual machines are attached to the specified VirtualBox installation.';

// Why the list is empty: the native side's reason when it names one (VirtualBox keeps each
// account's machines apart, and Tarnwick runs as another), else the usual text.
export function noMachinesText(reason) {
  const text = String(reason ?? '').trim();
  return text === '' ? NoMachinesText : text;
}

export function missingVBoxManageText(vboxManageName) {
  return `The specified path does not contain the "${vboxManageName}" application.`;
}

// What to do about it, written under the folder field.
export function missingVBoxManageAdvice(vboxManageName, folder) {
  const where = String(folder ?? '').trim() === '' ? '' : ` in ${folder}`;
  return `No ${vboxManageName}${where}: install VirtualBox or choose its folder with Browse...`;
}

export function machinesUnreachableText(vboxManageName) {
  return `"${vboxManageName}" path is incorrect so no attached virtual machines could be found.`;
}

export function browseCaption(vboxManageName) {
  return `Select the location of ${vboxManageName}`;
}

// The value a field steps to from its spin buttons or arrow keys: `steps` steps of `step` from
// the shown value, kept within the range. A field without a number starts from the bound it
// moves away from.
export function steppedValue(text, step, steps, range) {
  const trimmed = String(text ?? '').trim();
  const current = Number(trimmed);
  if (trimmed === '' || !Number.isFinite(current))
    return steps > 0 ? range.min : range.max;
  const next = Math.trunc(current) + step * steps;
  return Math.min(range.max, Math.max(range.min, next));
}
