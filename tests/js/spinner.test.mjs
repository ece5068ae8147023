import assert from 'node:assert/strict';
import { test } from 'node:test';

import { chooseSpinnerStyle, spinnerDots } from '../../ui/spinner.js';

const near = (a, b) => Math.abs(a - b) < 1e-9;
const radiusOf = (dot) => Math.hypot(dot.x, dot.y);

test('each style is chosen for half of the random range', () => {
  const cases = [[0, 1], [0.25, 1], [0.4999, 1], [0.5, 2], [0.75, 2], [0.9999, 2]];
  for (const [random, style] of cases)
    assert.equal(chooseSpinnerStyle(random), style, String(random));
});

test('style 1: eight dots on a circle of 100, each with a halo at half its opacity', () => {
  const dots = spinnerDots(1);
  assert.equal(dots.length, 16);
  for (let i = 0; i < 8; ++i) {
    const [dot, halo] = [dots[2 * i], dots[2 * i + 1]];
    const angle = (i * Math.PI) / 4;
    assert.ok(near(dot.x, 100 * Math.cos(angle)) && near(dot.y, 100 * Math.sin(angle)), `dot ${i} position`);
    assert.deepEqual([dot.r, halo.r], [25, 37.5], `dot ${i} sizes`);
    assert.ok(near(dot.opacity, 0.2 + i / 10), `dot ${i} opacity`);
    assert.ok(near(halo.opacity, dot.opacity / 2), `halo ${i} opacity`);
    assert.deepEqual([halo.x, halo.y], [dot.x, dot.y]);
  }
});

test('style 2: growing strokes on a circle of 88 whose opacity falls; strokes at or below zero are left out', () => {
  const dots = spinnerDots(2);
  for (const dot of dots) {
    assert.ok(near(radiusOf(dot), 88));
    assert.ok(dot.opacity > 0 && dot.opacity <= 0.4);
  }
  const byDot = new Map();
  for (const dot of dots) {
    const key = Math.round((Math.atan2(dot.y, dot.x) * 4) / Math.PI + 8) % 8;
    byDot.set(key, [...(byDot.get(key) ?? []), dot]);
  }
  // Dot i starts at 0.05 + i/20 and loses 0.015 * j(j+1)/2 by stroke j; widths 50, 51, 53, ...
  // (dot 2's fifth stroke comes out at exactly zero)
  const strokesPerDot = [3, 4, 4, 5, 6, 6, 7, 7];
  const widths = [50, 51, 53, 56, 60, 65, 71, 78];
  for (let i = 0; i < 8; ++i) {
    const strokes = byDot.get(i);
    assert.equal(strokes.length, strokesPerDot[i], `strokes of dot ${i}`);
    strokes.forEach((stroke, j) => {
      assert.equal(stroke.r * 2, widths[j], `width of stroke ${j} of dot ${i}`);
      assert.ok(near(stroke.opacity, 0.05 + i / 20 - (0.015 * j * (j + 1)) / 2), `opacity of stroke ${j} of dot ${i}`);
    });
  }
});
