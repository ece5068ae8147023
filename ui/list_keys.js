// The keyboard of a single-choice list, as desktop lists behave: which row a key moves the
// choice to, and type-ahead by the first letters of the rows' names.

// The row `key` moves to from `current` in a list of `count` rows of which `pageRows` show at
// once; undefined for a key that does not move. Moves stop at the ends (no wrapping), and with
// no row chosen yet (-1) every move starts from the top.
export function rowForKey(key, current, count, pageRows) {
  if (count <= 0)
    return undefined;
  const last = count - 1;
  const page = Math.max(1, pageRows - 1);
  const from = Math.min(Math.max(current, -1), last);
  const moves = {
    ArrowDown: from + 1,
    ArrowUp: from < 0 ? 0 : from - 1,
    Home: 0,
    End: last,
    PageDown: from + page,
    PageUp: from < 0 ? 0 : from - page,
  };
  if (!(key in moves))
    return undefined;
  return Math.min(Math.max(moves[key], 0), last);
}

// The row whose name starts with `typed` (ignoring case), looking from `current` on and round to
// the top; the same letter typed again goes on to the next row that starts with it. -1 when none
// matches.
export function rowForTyped(names, current, typed) {
  const wanted = typed.toLocaleLowerCase();
  if (wanted === '' || names.length === 0)
    return -1;
  const repeated = [...wanted].every((letter) => letter === wanted[0]);
  // A repeated letter cycles through the rows that start with it; a longer prefix keeps the
  // current row while it still matches.
  const prefix = repeated ? wanted[0] : wanted;
  const start = repeated ? current + 1 : Math.max(current, 0);
  for (let step = 0; step < names.length; ++step) {
    const row = (((start + step) % names.length) + names.length) % names.length;
    if (names[row].toLocaleLowerCase().startsWith(prefix))
      return row;
  }
  return -1;
}

// Collects the letters typed in quick succession (a pause of `pauseMs` starts anew); `now` gives
// the time in milliseconds.
export function createTypeAhead(now = () => Date.now(), pauseMs = 700) {
  let typed = '';
  let lastAt = -Infinity;
  return {
    // Adds one typed character and answers everything typed so far.
    add(character) {
      const at = now();
      typed = this.isTyping() ? typed + character : character;
      lastAt = at;
      return typed;
    },
    // Whether letters are being typed: the last came less than the pause ago.
    isTyping() {
      return now() - lastAt <= pauseMs;
    },
  };
}

// Whether a key press is a character for type-ahead (no Ctrl, Alt or Meta; Space only while
// letters are being typed, as names may hold spaces but Space alone chooses nothing).
export function isTypeAheadKey(event, typing) {
  if (event.ctrlKey || event.altKey || event.metaKey || [...event.key].length !== 1)
    return false;
  return event.key !== ' ' || typing;
}
