// The texts of "Too Many Nested Snapshots", shown instead of starting a series that would pass
// VirtualBox's limit on nested snapshots. The numbers and the decision come from the native side,
// which counts them for the command-line front end as well.

function nestedText(count) {
  return count === 1 ? '1 nested snapshot' : `${count} nested snapshots`;
}

// { message, advice } for a machine whose current snapshot lies `depth` deep with `left` more
// allowed below it, and a series of `numSnaps` that keeps its newest `keepNewest` (0: all) and so
// puts at most `needed` snapshots on the chain.
export function depthLimitTexts({ depth, left, needed, numSnaps, keepNewest }) {
  const allowed = left > 0 ? `VirtualBox allows only ${left} more` : 'VirtualBox allows no more';
  const message = `This machine holds ${nestedText(depth)}, and ${allowed}.`;
  if (keepNewest > 0)
    return {
      message,
      advice: `Keeping its newest ${keepNewest}, this series needs room for ${needed}. Keep ` +
        'fewer snapshots in Settings, or delete older snapshots, to run it.',
    };
  return {
    message,
    advice: `A series of ${numSnaps} snapshots cannot finish. Switch on "Keep Only the Newest" ` +
      'in Settings, or delete older snapshots, to let a longer series run.',
  };
}
