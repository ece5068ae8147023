// Texts and percentages the snapshot sequence shows. Percentages are whole numbers: the product
// is divided and the fraction dropped (1 of 3 gives 33).
import { secsToTimeStr } from './time_text.js';

export function wholePercent(part, whole) {
  return Math.trunc((part * 100) / whole);
}

// " of "<machine>"" where the machine is known: every view of a series names the machine it acts on.
function ofMachine(vmName) {
  return vmName ? ` of "${vmName}"` : '';
}

function snapshotsCount(count) {
  return count === 1 ? '1 snapshot' : `${count} snapshots`;
}

const wasOrWere = (count) => (count === 1 ? 'was' : 'were');

export function progressCaption(numSnapsTotal, snapsInterval, vmName) {
  return `Taking ${snapshotsCount(numSnapsTotal)}${ofMachine(vmName)} at intervals of ${snapsInterval} seconds...`;
}

export function snapshotsRemainingText(numSnapsTotal, numSnapsTaken) {
  return `${numSnapsTotal - numSnapsTaken}/${numSnapsTotal} remaining`;
}

export function timeRemainingText(seconds) {
  return `${secsToTimeStr(seconds)} remaining`;
}

export function completedMessage(numSnapsTotal, snapsInterval, vmName) {
  return `${snapshotsCount(numSnapsTotal)}${ofMachine(vmName)} ${wasOrWere(numSnapsTotal)} taken at intervals of ${snapsInterval} seconds.`;
}

// Said of a series that ended early, whether the user cancelled it or an error stopped it.
export function cancelledMessage(numSnapsTaken, numSnapsTotal, snapsInterval, vmName) {
  return `${numSnapsTaken} out of ${numSnapsTotal} snapshots${ofMachine(vmName)} ${wasOrWere(numSnapsTaken)} taken at intervals of ${snapsInterval} seconds.`;
}

// What the desktop notification at a series' end says: the end dialogue's heading with the
// machine, then the dialogue's text, a line per paragraph.
export function seriesEndNotice(heading, lines, vmName) {
  const title = vmName ? `${heading} – ${vmName}` : heading;
  return [title, ...lines.filter((line) => line)].join('\n');
}

// The snapshot window's lines: which machine, which snapshot and how far the series is.
export function snapshotWindowTexts({ VmName, SnapsPrefix, NumSnapsTaken, NumSnapsTotal, FirstNumber }) {
  const position = Number(NumSnapsTaken ?? 0) + 1;
  return {
    machine: String(VmName ?? ''),
    snapshot: `${SnapsPrefix ?? ''}${Number(FirstNumber ?? 1) + position - 1}`,
    count: `${position} of ${Number(NumSnapsTotal ?? position)}`,
  };
}

// VirtualBox's percentage as the take reports it: a whole number from 0 to 100, or null for
// anything else (it is then not shown).
export function takePercent(value) {
  return Number.isInteger(value) && value >= 0 && value <= 100 ? value : null;
}

// A close while a series runs asks first; quitting during a take waits for it.
export function closeQuestionText(numSnapsTaken, numSnapsTotal) {
  return `A series is running (${numSnapsTaken} of ${numSnapsTotal} taken). Stop it and quit?`;
}

export const QuittingAfterTakeText = 'Quitting when the snapshot under way has been taken...';

// The progress view's status line around the snapshots of a series.
export const CheckingDepthText = 'Checking how many snapshots the machine holds...';

export function keepingNewestText(keepNewest) {
  return keepNewest === 1 ? 'Keeping only the newest snapshot of this series.'
    : `Keeping only the newest ${keepNewest} snapshots of this series.`;
}

export function removingSnapshotText(snapshotName) {
  return `Removing the older snapshot "${snapshotName}"...`;
}
