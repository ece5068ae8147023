// Which machine the list selects after its rows were rebuilt.

// `options`: the list's rows as { text, value } in order. `rememberedName`: the machine
// the user chose last (kept in the hidden input). `selectedIndex`: what the refresh selected (1
// with machines, 0 with the placeholder); a failed refresh brings none.
// The remembered machine wins while it is listed. Otherwise the refresh's choice stands; after a
// failed refresh no machine is chosen for the user (0), so the selection is never undefined.
export function reselectMachine(options, rememberedName, selectedIndex) {
  const remembered = options.find((option) => option.text === rememberedName);
  if (remembered)
    return Number(remembered.value);
  return Number.isInteger(selectedIndex) ? selectedIndex : 0;
}

// The list's value as the native side reads it: the selected row's value (its `data-value`), 0
// without one.
export function selectionValue(valueText) {
  if (valueText === undefined || valueText === null || valueText.trim() === '')
    return 0;
  const value = Number(valueText);
  return Number.isInteger(value) ? value : 0;
}
