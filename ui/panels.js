// The main window's in-page layers: the Settings and About panels over their veil, and the
// in-page dialogues over theirs. Whatever lies below an open layer is inert, so the keyboard
// and screen readers stay in the layer the user sees; closing a layer gives the focus back.

const byId = (id) => document.getElementById(id);
const isVisible = (element) => element.isConnected && element.getClientRects().length > 0;

let focusBeforePanel = null;
let focusBeforeDialogue = null;
let focusFallback = () => null;

// Where the focus goes when the element that had it before a layer opened is gone.
export function setFocusFallback(fallback) {
  focusFallback = fallback;
}

function restoreFocus(element) {
  const usable = element && element !== document.body && isVisible(element) && !element.disabled
    && element.getAttribute('aria-disabled') !== 'true';
  const target = usable ? element : focusFallback();
  if (target && isVisible(target))
    target.focus();
}

function focusInside(layer) {
  // A dialogue starts on its safe choice, a panel on its close mark.
  const target = ['.md_ok', '.md_safe', '.modal_close', 'button', '[tabindex]']
    .map((selector) => layer.querySelector(selector)).find((found) => found) ?? layer;
  target.focus();
}

function updateInertness() {
  const dialogueLayer = document.querySelector('.modal_dialogue.shown') !== null;
  const panelOpen = document.querySelector('.modal_window.shown') !== null;
  for (const view of document.querySelectorAll('.view'))
    view.inert = dialogueLayer || panelOpen;
  for (const panel of document.querySelectorAll('.modal_window'))
    panel.inert = dialogueLayer;
  // The window bar stays usable above a dialogue, but opens no panel under it.
  byId('window_help').inert = dialogueLayer;
}

function showPanel(id) {
  const opener = document.activeElement;
  closeModals();
  focusBeforePanel = opener;
  byId('modal_background').classList.add('shown');
  byId(id).classList.add('shown');
  updateInertness();
  focusInside(byId(id));
}

export function displayAboutWindow() {
  showPanel('about_window');
}

export function displaySettings() {
  showPanel('settings_window');
}

// Closes the panels with their veil, and any in-page dialogue; the dialogue veil stays.
export function closeModals() {
  const hadPanel = document.querySelector('.modal_window.shown') !== null;
  for (const element of document.querySelectorAll('.modal.shown'))
    element.classList.remove('shown');
  updateInertness();
  if (hadPanel) {
    restoreFocus(focusBeforePanel);
    focusBeforePanel = null;
  }
}

// Closes the dialogue veil and every in-page dialogue; panels below stay open.
export function closeModalDialogues() {
  // The veil alone stands for a dialogue window: its opener gets the focus back as well.
  const hadDialogue = document.querySelector('.modal_dialogue.shown') !== null;
  for (const element of document.querySelectorAll('.modal_dialogue.shown'))
    element.classList.remove('shown');
  updateInertness();
  if (hadDialogue) {
    restoreFocus(focusBeforeDialogue);
    focusBeforeDialogue = null;
  }
}

// The veil of a dialogue window that has closed goes, unless an in-page dialogue came up under
// that window meanwhile (a series that ended while an error was shown): that one stays, veiled.
export function closeDialogueVeil() {
  if (!document.querySelector('.modal_dialogue_window.shown'))
    closeModalDialogues();
}

// The dialogue veil alone, while a dialogue window is open over the main window.
export function showDialogueVeil() {
  // The control that had the focus goes inert below the veil; it gets it back when the veil goes.
  focusBeforeDialogue ??= document.activeElement;
  byId('modal_dialogue_background').classList.add('shown');
  updateInertness();
}

export function showModalDialogue(id) {
  const opener = focusBeforeDialogue ?? document.activeElement;
  closeModalDialogues();
  focusBeforeDialogue = opener;
  byId('modal_dialogue_background').classList.add('shown');
  byId(id).classList.add('shown');
  updateInertness();
  focusInside(byId(id));
}

// Escape closes the topmost layer the user may dismiss: an in-page dialogue with an OK button or
// a safe choice that only closes it, else an open panel. The cancelling dialogue and dialogue windows stay. True when it closed one.
export function closeTopmostLayer() {
  const dialogue = document.querySelector('.modal_dialogue_window.shown');
  if (dialogue) {
    if (!dialogue.querySelector('.md_ok, .md_safe'))
      return false;
    closeModalDialogues();
    return true;
  }
  if (byId('modal_dialogue_background').classList.contains('shown'))
    return false;
  if (document.querySelector('.modal_window.shown')) {
    closeModals();
    return true;
  }
  return false;
}
