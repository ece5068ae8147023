// The snapshot dialogue: takes one snapshot behind a turning spinner and closes with the outcome.
// It cannot be closed by the user while the snapshot runs, so the sequence never moves on before
// the snapshot has ended.
import { chooseSpinnerStyle, spinnerDots } from './spinner.js';

// The picture is drawn once (each dot is a round-capped arc of almost no length: a disc); the
// style sheet turns it.
function LoadingSpinner(container, style) {
  const canvas = document.createElement('canvas');
  const size = 330 * (window.devicePixelRatio || 1);
  canvas.width = size;
  canvas.height = size;
  const context = canvas.getContext('2d');
  context.translate(size / 2, size / 2);
  context.scale(size / 300, size / 300);
  context.fillStyle = 'rgb(0, 185, 255)';
  for (const dot of spinnerDots(style)) {
    context.globalAlpha = dot.opacity;
    context.beginPath();
    context.arc(dot.x, dot.y, dot.r, 0, 2 * Math.PI);
    context.fill();
  }
  container.append(canvas);
}

LoadingSpinner(document.getElementById('spinning_graphic'), chooseSpinnerStyle(Math.random()));

// The window manager's close must wait for the snapshot: a series never moves on while one runs.
view.preventClose(true);

let closing = false;
function closeWith(outcome) {
  if (closing)
    return;
  closing = true;
  view.close(outcome);
}

function finishSnapshot(iResult, iErrId, strErrMsg, strSnapshotUuid) {
  closeWith({ Result: iResult, ErrorId: iErrId, ErrorMessage: strErrMsg, SnapshotUuid: strSnapshotUuid });
}

async function takeSnapshot() {
  try {
    const parameters = await view.dialogParameters();
    const number = Number(parameters?.NumSnapsTaken ?? 0) + 1;
    // Opened ahead of its time: the snapshot starts when it is due.
    const wait = Number(parameters?.StartAt ?? 0) - Date.now();
    if (wait > 0)
      await new Promise((resolve) => setTimeout(resolve, wait));
    // A series that deletes its older snapshots needs this one's UUID: without it the take fails.
    const needsUuid = Number(parameters?.KeepNewest ?? 0) > 0 ? 1 : 0;
    const started = await view.tisCallNativeAsync(1, finishSnapshot, document.documentElement, number, needsUuid);
    // The native side has reported why it could not start; the sequence only has to end.
    if (started === false)
      closeWith({ Result: false, ErrorId: 0, ErrorMessage: '', IsReported: true });
  } catch (error) {
    closeWith({ Result: false, ErrorId: 0, ErrorMessage: String(error?.message ?? error) });
  }
}

takeSnapshot();
