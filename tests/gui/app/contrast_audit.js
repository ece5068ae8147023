// Measures the contrast of what a document shows right now, from the computed styles of the
// rendered page (WCAG 2.2 AA): text 4.5:1 (large text 3:1) against every colour that may lie
// behind it, and the focus indicator of every control a user can reach 3:1 against the colours
// around it, and the chosen row of every list 3:1 against the rows beside it. Evaluated as the
// body of an async function; answers { texts, focus, selection, listFocus (the focus indicators
// of lists alone) } with the lowest ratio of each and every case below its threshold.
const parse = (text) => {
  const match = /rgba?\(([^)]*)\)/.exec(text ?? '');
  if (!match)
    return null;
  const parts = match[1].split(/[\s,/]+/).filter(Boolean).map(Number);
  return { r: parts[0], g: parts[1], b: parts[2], a: parts.length > 3 ? parts[3] : 1 };
};
const colourStops = (image) => [...(image ?? '').matchAll(/rgba?\([^)]*\)/g)].map((m) => parse(m[0]));
const over = (top, bottom) => ({
  r: top.r * top.a + bottom.r * (1 - top.a),
  g: top.g * top.a + bottom.g * (1 - top.a),
  b: top.b * top.a + bottom.b * (1 - top.a),
  a: 1,
});
const channel = (value) => {
  const v = value / 255;
  return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
};
const luminance = (c) => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
const ratio = (one, other) => {
  const [high, low] = [luminance(one), luminance(other)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
};

// Every colour that may lie behind an element: the backgrounds of its ancestors painted in order
// over the window's own (white, or the desktop's dark for the transparent dialogue windows);
// each stop of a gradient is a possibility.
function backgroundsBehind(element) {
  const chain = [];
  for (let e = element; e; e = e.parentElement)
    chain.unshift(e);
  let behind = [{ r: 255, g: 255, b: 255, a: 1 }];
  for (const e of chain) {
    const style = getComputedStyle(e);
    const colour = parse(style.backgroundColor);
    if (colour && colour.a > 0)
      behind = behind.map((under) => over(colour, under));
    const stops = colourStops(style.backgroundImage).filter((stop) => stop.a > 0);
    if (stops.length > 0)
      behind = stops.flatMap((stop) => behind.map((under) => over(stop, under)));
  }
  return behind;
}

const worstAgainst = (colour, backgrounds) =>
  Math.min(...backgrounds.map((background) => ratio(over(colour, background), background)));

const shown = (element) => element.getClientRects().length > 0 &&
  getComputedStyle(element).visibility === 'visible' && !element.closest('[inert], [aria-hidden="true"]');
const describe = (element) => {
  const shownText = element.matches('input, select, textarea') ? element.value : element.textContent;
  const text = String(shownText ?? '').trim().replace(/\s+/g, ' ').slice(0, 40);
  return `${element.tagName.toLowerCase()}${element.id ? `#${element.id}` : ''}${element.className && typeof element.className === 'string' ? `.${element.className.trim().split(/\s+/).join('.')}` : ''} "${text}"`;
};

const texts = [];
for (const element of document.querySelectorAll('body, body *')) {
  if (!shown(element) || element.closest(':disabled, [aria-disabled="true"]'))
    continue; // inactive controls are exempt
  const ownText = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim());
  const field = element.matches('input[type="text"], input[type="number"], select, textarea');
  if (!ownText && !field)
    continue;
  const style = getComputedStyle(element);
  const size = parseFloat(style.fontSize);
  const large = size >= 24 || (Number(style.fontWeight) >= 700 && size >= 18.66);
  texts.push({ what: describe(element), ratio: worstAgainst(parse(style.color), backgroundsBehind(element)), need: large ? 3 : 4.5 });
}

// The indicator: the outline (around the control, or inside it with a negative offset) or a
// ring of box-shadow; it passes when one of its colours stands out from what is around it.
const focus = [];
const reachable = 'a[href], button, input:not([type="hidden"]), select, textarea, [tabindex]';
const before = document.activeElement;
for (const element of document.querySelectorAll(reachable)) {
  if (element.tabIndex < 0 || element.disabled || element.matches('[aria-disabled="true"]') || !shown(element))
    continue;
  element.focus({ focusVisible: true });
  const style = getComputedStyle(element);
  const inside = parseFloat(style.outlineOffset) < 0;
  const around = backgroundsBehind(inside ? element : element.parentElement);
  const ringColours = [];
  if (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0)
    ringColours.push(parse(style.outlineColor));
  for (const shadow of style.boxShadow === 'none' ? [] : [parse(style.boxShadow)])
    ringColours.push(shadow);
  const best = Math.max(1, ...ringColours.filter(Boolean).map((colour) => worstAgainst(colour, around)));
  focus.push({ what: describe(element), ratio: best, need: 3, list: element.matches('[role="listbox"]') });
}
before?.focus?.();

// The chosen row of a list (its background over the list's) against the unchosen rows, which
// show the list's own background; a row that cannot be chosen marks nothing.
const selection = [];
for (const list of document.querySelectorAll('[role="listbox"]:not([aria-disabled="true"])')) {
  for (const row of list.querySelectorAll('[role="option"][aria-selected="true"]:not([aria-disabled="true"])')) {
    if (!shown(row))
      continue;
    const neighbours = backgroundsBehind(list);
    const chosen = backgroundsBehind(row);
    const worst = Math.min(...chosen.flatMap((c) => neighbours.map((n) => ratio(c, n))));
    selection.push({ what: `${describe(list)} row ${describe(row)}`, ratio: worst, need: 3 });
  }
}

const lowest = (list) => list.reduce((low, item) => (!low || item.ratio < low.ratio ? item : low), null);
const round = (item) => item && { ...item, ratio: Math.round(item.ratio * 100) / 100 };
return JSON.stringify({
  texts: round(lowest(texts)),
  focus: round(lowest(focus)),
  selection: round(lowest(selection)),
  listFocus: round(lowest(focus.filter((item) => item.list))),
  failures: [...texts, ...focus, ...selection].filter((item) => item.ratio < item.need).map(round),
});
