// The snapshot dialogue: takes one snapshot behind a turning spinner and closes with the outcome.
// It cannot be closed by the user while the snapshot runs, so the sequence never moves on before
// the snapshot has ended.
import { QuittingAfterTakeText, closeQuestionText, snapshotWindowTexts, takePercent } from './progress_text.js';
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

function showWhatIsTaken(parameters) {
  const texts = snapshotWindowTexts(parameters);
  const machine = document.getElementById('snapshot_machine');
  machine.textContent = texts.machine;
  machine.title = texts.machine;
  document.getElementById('snapshot_progress').textContent = `${texts.snapshot} (${texts.count})`;
}

// VirtualBox's percentage as it arrives; the take's callback ends the showing.
function showPercent(value) {
  const percent = takePercent(value);
  if (percent === null || closing)
    return;
  document.getElementById('snapshot_percent').hidden = false;
  document.getElementById('snapshot_percent_text').textContent = `${percent}%`;
  const bar = document.getElementById('snapshot_percent_bar');
  bar.setAttribute('aria-valuenow', String(percent));
  bar.setAttribute('aria-valuetext', `${percent}%`);
  bar.firstElementChild.style.width = `${percent}%`;
}

// A close of the main window while this snapshot runs comes here: the question is asked in this
// window, and the answer goes back with the outcome. "Stop and Quit" waits for the snapshot.
view.askBeforeClose(true);
// The main window stays free to be moved, minimised and closed; its page waits below its veil.
view.setModal(false);
const question = document.getElementById('close_question');
let quitRequested = false;

function askToQuit(parameters) {
  if (quitRequested)
    return;
  document.getElementById('close_question_text').textContent =
    closeQuestionText(Number(parameters.NumSnapsTaken ?? 0), Number(parameters.NumSnapsTotal ?? 0));
  question.hidden = false;
  question.querySelector('.keep_running').focus();
}

function keepRunning() {
  question.hidden = true;
}

function stopAndQuit() {
  quitRequested = true;
  question.hidden = true;
  document.getElementById('snapshot_quitting').textContent = QuittingAfterTakeText;
}

const parametersReady = view.dialogParameters().then((parameters) => parameters ?? {}, () => ({}));
window.addEventListener('tarnwick-closerequest', async (event) => {
  event.preventDefault();
  askToQuit(await parametersReady);
});
question.querySelector('.keep_running').addEventListener('click', keepRunning);
question.querySelector('.stop_and_quit').addEventListener('click', stopAndQuit);
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && !question.hidden) {
    event.preventDefault();
    keepRunning();
  }
});

let closing = false;
function closeWith(outcome) {
  if (closing)
    return;
  closing = true;
  view.close({ ...outcome, QuitRequested: quitRequested, AskingToClose: !question.hidden });
}

function finishSnapshot(iResult, iErrId, strErrMsg, strSnapshotUuid) {
  closeWith({ Result: iResult, ErrorId: iErrId, ErrorMessage: strErrMsg, SnapshotUuid: strSnapshotUuid });
}

async function takeSnapshot() {
  try {
    const parameters = await parametersReady;
    showWhatIsTaken(parameters);
    if (parameters.AskingToClose)
      askToQuit(parameters);
    // The name's number: the series may number on from the machine's highest snapshot.
    const number = Number(parameters?.FirstNumber ?? 1) + Number(parameters?.NumSnapsTaken ?? 0);
    // Opened ahead of its time: the snapshot starts when it is due.
    const wait = Number(parameters?.StartAt ?? 0) - Date.now();
    if (wait > 0)
      await new Promise((resolve) => setTimeout(resolve, wait));
    // A series that deletes its older snapshots needs this one's UUID: without it the take fails.
    const needsUuid = Number(parameters?.KeepNewest ?? 0) > 0 ? 1 : 0;
    const started = await view.tisCallNativeAsync(1, finishSnapshot, showPercent, number, needsUuid);
    // The native side has reported why it could not start; the sequence only has to end.
    if (started === false)
      closeWith({ Result: false, ErrorId: 0, ErrorMessage: '', IsReported: true });
  } catch (error) {
    closeWith({ Result: false, ErrorId: 0, ErrorMessage: String(error?.message ?? error) });
  }
}

takeSnapshot();
