// Runs before the game's module starts: the command line from the page's address, and the
// persistent folder (IndexedDB) read in before main, so the first frame sees the save.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  var query = new URLSearchParams(location.search);
  var args = ['--data-dir', '/persist', '--backend', location.origin];
  // Only these settings come from an address, so a link cannot point files elsewhere.
  ['seed', 'levels', 'scene', 'log-level', 'frames', 'fixed-dt', 'steps-per-frame'].forEach(function (name) {
    var value = query.get(name);
    if (value !== null && /^[A-Za-z0-9_.-]{1,64}$/.test(value)) args.push('--' + name, value);
  });
  if (query.has('autoplay')) args.push('--autoplay');
  if (query.has('frame-times')) args.push('--frame-times', '/tmp/frame-times.txt');
  args.push(innerHeight >= innerWidth ? '--portrait' : '--landscape');
  Module.arguments = args;

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir('/persist');
    FS.mount(IDBFS, {}, '/persist');
    addRunDependency('persist');
    FS.syncfs(true, function (error) {
      if (error) console.error('zelkora: reading the saved data failed: ' + error);
      Module.zelkPersistent = true;
      removeRunDependency('persist');
    });
  });
})();

// SDL's Web Audio code calls two helpers this Emscripten leaves out of the build: dynCall
// (back into the module) and autoResumeAudioContext (sound starts on the first gesture,
// as browsers require).
if (typeof dynCall === 'undefined') {
  var dynCall = function (signature, pointer, args) {
    return wasmTable.get(pointer).apply(null, args || []);
  };
}
if (typeof autoResumeAudioContext === 'undefined') {
  var autoResumeAudioContext = function (context, elements) {
    var targets = elements || [document, document.getElementById('canvas')];
    ['keydown', 'mousedown', 'touchstart', 'touchend'].forEach(function (type) {
      targets.forEach(function (target) {
        if (!target) return;
        target.addEventListener(type, function () {
          if (context.state === 'suspended') context.resume();
        }, { once: true });
      });
    });
  };
}
