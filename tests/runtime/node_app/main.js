// The application the tests and the benchmark pack with its interpreter:
// node.exe beside this folder, started by the launcher as
//   node.exe "{EXTRACTION_DIR}\app\main.js" <the user's arguments>
//
//   --version        the versions of node and of every package this
//                    application depends on, with sharp's libvips loaded;
//   anything else    a report of what it was given and what it loaded:
//                    its arguments, its script and interpreter, the libvips
//                    DLLs the process holds (with their paths) and a small
//                    PNG that sharp made; then it exits with the number
//                    after "--exit" (0 without one).
//
// Everything goes to the file named by NODE_APP_REPORT when it is set (its
// standard output otherwise): node.exe under Wine fails with EBADF when its
// standard output is a Linux pipe.
'use strict';

const fs = require('fs');
const path = require('path');

const args = process.argv.slice(2);
const reportPath = process.env.NODE_APP_REPORT;

function emit(text) {
  if (reportPath) {
    fs.writeFileSync(reportPath, text);
  } else {
    process.stdout.write(text);
  }
}

function dependencyVersions() {
  const own = JSON.parse(fs.readFileSync(path.join(__dirname, 'package.json'), 'utf8'));
  const versions = {node: process.version};
  for (const name of Object.keys(own.dependencies || {}).sort()) {
    const manifest = path.join(__dirname, 'node_modules', name, 'package.json');
    versions[name] = fs.existsSync(manifest) ? JSON.parse(fs.readFileSync(manifest, 'utf8')).version : 'missing';
  }
  return versions;
}

function libvipsModules() {
  return process.report.getReport().sharedObjects.filter((p) => /libvips/i.test(path.basename(p)));
}

async function main() {
  const sharp = require('sharp');
  if (args.length === 1 && args[0] === '--version') {
    const versions = dependencyVersions();
    versions.libvips = sharp.versions.vips;
    emit(Object.entries(versions).map(([name, version]) => `${name} ${version}\n`).join(''));
    return 0;
  }
  const png = await sharp({create: {width: 4, height: 3, channels: 3, background: '#c04020'}}).png().toBuffer();
  const metadata = await sharp(png).metadata();
  emit(JSON.stringify({
    argv: args,
    script: __filename,
    execPath: process.execPath,
    libvips: sharp.versions.vips,
    libvipsModules: libvipsModules(),
    png: {format: metadata.format, width: metadata.width, height: metadata.height},
  }) + '\n');
  const exit = args.indexOf('--exit');
  return exit >= 0 ? Number(args[exit + 1]) : 0;
}

main().then(
  (code) => {
    process.exitCode = code;
  },
  (error) => {
    emit(JSON.stringify({error: String(error && error.stack || error)}) + '\n');
    process.exitCode = 1;
  });
