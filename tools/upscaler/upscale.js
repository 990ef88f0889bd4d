#!/usr/bin/env node
// A CPU image upscaler with the command line the HD pack builder hands its
// AI upscaler: -i <input folder> -o <output folder> -m <model folder>
// -n <model name> -s 4 -f png. Every .png of the input folder is written 4x
// under the same name into the output folder. The model is a TensorFlow.js
// layers model read from <model folder>/<model name>/ (model.json and its
// weight shards), run on the WASM backend, or on the plain CPU backend when
// WASM cannot start. It does not download anything and does not look at
// files other than the input pictures and the model.
'use strict';

const fs = require('fs');
const path = require('path');

const SCALE = 4;
const TILE = 128;      // input pixels per tile side, before the overlap
const OVERLAP = 8;     // context each tile borrows from its neighbours
const EXIT_FILES = 1;
const EXIT_USAGE = 2;

// The builder's default model name is the one of the GPU upscaler it was
// made for; here it means the bundled slim model.
const ALIASES = { 'realesrgan-x4plus-anime': 'esrgan-slim' };
const DEFAULT_MODEL = 'esrgan-slim';

const USAGE = 'usage: realesrgan-ncnn-vulkan -i <input folder> -o <output folder> [-m <model folder>] ' +
              '[-n <model name>] [-s 4] [-f png]\n';

function fail_usage(why) {
  process.stderr.write(`upscaler: ${why}\n${USAGE}`);
  process.exit(EXIT_USAGE);
}

function parse_args(argv) {
  const opts = {
    i: null, o: null,
    m: process.env.VANTOR_UPSCALER_MODELS || path.join(__dirname, 'models'),
    n: DEFAULT_MODEL, s: '4', f: 'png',
  };
  for (let k = 0; k < argv.length; k += 2) {
    const flag = argv[k];
    if (!/^-[iomnsf]$/.test(flag)) fail_usage(`unknown argument "${flag}"`);
    if (k + 1 >= argv.length) fail_usage(`${flag} needs a value`);
    opts[flag[1]] = argv[k + 1];
  }
  if (!opts.i || !opts.o) fail_usage('-i and -o are needed');
  if (opts.s !== String(SCALE)) fail_usage(`only scale ${SCALE} is available, not "${opts.s}"`);
  if (opts.f !== 'png') fail_usage(`only png output is available, not "${opts.f}"`);
  const name = ALIASES[opts.n] || opts.n;
  if (name.includes('/') || name.includes('\\') || name === '.' || name === '..')
    fail_usage(`unknown model "${opts.n}"`);
  opts.model_dir = path.join(opts.m, name);
  if (!fs.existsSync(path.join(opts.model_dir, 'model.json'))) fail_usage(`unknown model "${opts.n}" (no ${opts.model_dir})`);
  return opts;
}

async function pick_backend(tf) {
  const wanted = process.env.VANTOR_UPSCALER_BACKEND || 'wasm';
  if (wanted === 'wasm') {
    try {
      require('@tensorflow/tfjs-backend-wasm');
      if (await tf.setBackend('wasm')) return 'wasm';
    } catch (e) {
      process.stderr.write(`upscaler: WASM backend unavailable (${e.message})\n`);
    }
  }
  require('@tensorflow/tfjs-backend-cpu');
  await tf.setBackend('cpu');
  return 'cpu';
}

// tfjs has no file loader without tfjs-node: the topology and the shards
// are read here and handed over from memory.
async function load_model(tf, tfl, dir) {
  const json = JSON.parse(fs.readFileSync(path.join(dir, 'model.json'), 'utf8'));
  const specs = [];
  const parts = [];
  for (const group of json.weightsManifest || []) {
    for (const p of group.paths) {
      const full = path.resolve(dir, p);
      if (path.dirname(full) !== path.resolve(dir)) throw new Error(`weight file outside the model folder: ${p}`);
      parts.push(fs.readFileSync(full));
    }
    specs.push(...group.weights);
  }
  const all = Buffer.concat(parts);
  const weightData = all.buffer.slice(all.byteOffset, all.byteOffset + all.byteLength);
  return tfl.loadLayersModel(tf.io.fromMemory({
    modelTopology: json.modelTopology, weightSpecs: specs, weightData, format: json.format,
  }));
}

// Upscales an RGBA picture tile by tile; each tile sees OVERLAP pixels of
// its neighbours so the seams do not show. Returns RGBA at 4x, alpha
// repeated from the source.
function upscale(tf, model, src, w, h) {
  const ow = w * SCALE, oh = h * SCALE;
  const out = Buffer.alloc(ow * oh * 4);
  for (let ty = 0; ty < h; ty += TILE) {
    for (let tx = 0; tx < w; tx += TILE) {
      const x0 = Math.max(0, tx - OVERLAP), y0 = Math.max(0, ty - OVERLAP);
      const x1 = Math.min(w, tx + TILE + OVERLAP), y1 = Math.min(h, ty + TILE + OVERLAP);
      const iw = x1 - x0, ih = y1 - y0;
      const rgb = new Float32Array(iw * ih * 3);
      for (let y = 0; y < ih; y++)
        for (let x = 0; x < iw; x++) {
          const s = ((y0 + y) * w + x0 + x) * 4, d = (y * iw + x) * 3;
          rgb[d] = src[s]; rgb[d + 1] = src[s + 1]; rgb[d + 2] = src[s + 2];
        }
      const result = tf.tidy(() => {
        const input = tf.tensor4d(rgb, [1, ih, iw, 3]);
        return tf.round(tf.clipByValue(model.predict(input), 0, 255));
      });
      const px = result.dataSync();
      result.dispose();
      const rw = iw * SCALE;
      const cx0 = Math.min(TILE, w - tx) * SCALE, cy0 = Math.min(TILE, h - ty) * SCALE;
      const offx = (tx - x0) * SCALE, offy = (ty - y0) * SCALE;
      for (let y = 0; y < cy0; y++)
        for (let x = 0; x < cx0; x++) {
          const s = ((offy + y) * rw + offx + x) * 3;
          const gx = tx * SCALE + x, gy = ty * SCALE + y;
          const d = (gy * ow + gx) * 4;
          out[d] = px[s]; out[d + 1] = px[s + 1]; out[d + 2] = px[s + 2];
          out[d + 3] = src[(Math.floor(gy / SCALE) * w + Math.floor(gx / SCALE)) * 4 + 3];
        }
    }
  }
  return out;
}

async function main() {
  const opts = parse_args(process.argv.slice(2));
  const tf = require('@tensorflow/tfjs-core');
  const tfl = require('@tensorflow/tfjs-layers');
  const { PNG } = require('pngjs');

  const backend = await pick_backend(tf);
  process.stderr.write(`upscaler: ${backend} backend\n`);
  const t0 = Date.now();
  let model;
  try {
    model = await load_model(tf, tfl, opts.model_dir);
  } catch (e) {
    process.stderr.write(`upscaler: cannot load the model in ${opts.model_dir}: ${e.message}\n`);
    return EXIT_USAGE;
  }
  if (process.env.VANTOR_UPSCALER_TIMES) process.stderr.write(`upscaler: model loaded in ${Date.now() - t0} ms\n`);

  let names;
  try {
    names = fs.readdirSync(opts.i).filter((n) => n.toLowerCase().endsWith('.png')).sort();
  } catch (e) {
    process.stderr.write(`upscaler: cannot read ${opts.i}: ${e.message}\n`);
    return EXIT_FILES;
  }
  fs.mkdirSync(opts.o, { recursive: true });
  let failed = 0;
  for (const name of names) {
    const t1 = Date.now();
    try {
      const file = path.join(opts.i, name);
      if (!fs.statSync(file).isFile()) throw new Error('not a regular file');
      const png = PNG.sync.read(fs.readFileSync(file));
      const big = upscale(tf, model, png.data, png.width, png.height);
      // RGB stays RGB; a picture with alpha keeps it (written as RGB the
      // encoder would blend its clear pixels into white).
      const encoded = PNG.sync.write({ width: png.width * SCALE, height: png.height * SCALE, data: big },
                                     { colorType: png.alpha ? 6 : 2 });
      const target = path.join(opts.o, name);
      const tmp = `${target}.tmp`;
      fs.writeFileSync(tmp, encoded);
      fs.renameSync(tmp, target);
    } catch (e) {
      process.stderr.write(`upscaler: ${name}: ${e.message}\n`);
      failed++;
      continue;
    }
    if (process.env.VANTOR_UPSCALER_TIMES) process.stderr.write(`upscaler: ${name} in ${Date.now() - t1} ms\n`);
  }
  return failed ? EXIT_FILES : 0;
}

main().then((code) => process.exit(code), (e) => {
  process.stderr.write(`upscaler: ${e && e.stack ? e.stack : e}\n`);
  process.exit(EXIT_FILES);
});
