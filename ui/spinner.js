// The picture of the snapshot dialogue's spinner, in a 300-unit square centred on 0, 0: eight
// dots on a circle in the accent colour, brighter towards the leading one. Each stroke of the
// design is a dot (a round-capped arc of almost no length), so it is listed as a disc: its centre,
// its radius (half the stroke width) and its opacity, in drawing order. The picture itself stands
// still; the dialogue turns it once every 3.5 seconds.

export const TurnMilliseconds = 3500;

// Style 1 or 2, from a uniform random number in [0, 1).
export function chooseSpinnerStyle(random) {
  return random < 0.5 ? 1 : 2;
}

function dotAt(radius, angle, strokeWidth, opacity) {
  return { x: radius * Math.cos(angle), y: radius * Math.sin(angle), r: strokeWidth / 2, opacity };
}

// Strokes whose opacity comes out at or below zero paint nothing and are left out.
export function spinnerDots(style) {
  const dots = [];
  for (let i = 0; i < 8; ++i) {
    const angle = (i * Math.PI) / 4;
    if (style === 1) {
      const opacity = 0.2 + i / 10;
      dots.push(dotAt(100, angle, 50, opacity), dotAt(100, angle, 75, opacity / 2));
    } else {
      // Opacities in thousandths, so that a stroke that ends exactly at zero is seen as such.
      let width = 50;
      let opacity = 50 + 50 * i;
      for (let j = 0; j < 8; ++j) {
        width += j;
        opacity -= j * 15;
        if (opacity > 0)
          dots.push(dotAt(88, angle, width, opacity / 1000));
      }
    }
  }
  return dots;
}
