// Number fields step from the value they show, by their own step, within their range: the arrow
// keys step once, Page Up and Page Down ten times, and so do the field's small spin buttons.
// A step tells the form as typing and leaving the field would (input, then change).
import { steppedValue } from './validation.js';

function rangeOf(input) {
  return { min: Number(input.min), max: Number(input.max) };
}

function stepField(input, steps) {
  const next = String(steppedValue(input.value, Number(input.step) || 1, steps, rangeOf(input)));
  if (next === input.value)
    return;
  input.value = next;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

const keySteps = { ArrowUp: 1, ArrowDown: -1, PageUp: 10, PageDown: -10 };

export function attachNumberField(input) {
  input.addEventListener('keydown', (event) => {
    const steps = keySteps[event.key];
    if (steps === undefined || event.altKey || event.ctrlKey || event.metaKey)
      return;
    event.preventDefault();
    stepField(input, steps);
  });
  const buttons = input.parentElement.querySelector('.spin_buttons');
  if (!buttons)
    return;
  for (const [selector, steps] of [['.spin_up', 1], ['.spin_down', -1]]) {
    const button = buttons.querySelector(selector);
    // Keep the focus in the field, where the keyboard can go on stepping.
    button.addEventListener('mousedown', (event) => {
      event.preventDefault();
      input.focus();
    });
    button.addEventListener('click', () => stepField(input, steps));
  }
}
