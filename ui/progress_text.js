// Texts and percentages the snapshot sequence shows. Percentages are whole numbers: the product
// is divided and the fraction dropped (1 of 3 gives 33).
import { secsToTimeStr } from './time_text.js';

export function wholePercent(part, whole) {
  return Math.trunc((part * 100) / whole);
}

export function progressCaption(numSnapsTotal, snapsInterval) {
  return `Taking ${numSnapsTotal} snapshots at intervals of ${snapsInterval} seconds...`;
}

export function snapshotsRemainingText(numSnapsTotal, numSnapsTaken) {
  return `${numSnapsTotal - numSnapsTaken}/${numSnapsTotal} remaining`;
}

export function timeRemainingText(seconds) {
  return `${secsToTimeStr(seconds)} remaining`;
}

export function completedMessage(numSnapsTotal, snapsInterval) {
  return `${numSnapsTotal} snapshots were taken at intervals of ${snapsInterval} seconds.`;
}

export function cancelledMessage(numSnapsTaken, numSnapsTotal, snapsInterval) {
  return `${numSnapsTaken} out of ${numSnapsTotal} snapshots were taken at intervals of ${snapsInterval} seconds.`;
}

// The progress view's status line around the snapshots of a series.
export const CheckingDepthText = 'Checking how many snapshots the machine holds...';

export function keepingNewestText(keepNewest) {
  return keepNewest === 1 ? 'Keeping only the newest snapshot of this series.'
    : `Keeping only the newest ${keepNewest} snapshots of this series.`;
}

export function removingSnapshotText(snapshotName) {
  return `Removing the older snapshot "${snapshotName}"...`;
}
