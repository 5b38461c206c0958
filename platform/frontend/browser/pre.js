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

// The page as a phone app: the service worker (starts without the network, updates whole),
// the screen kept on while riding, and the back gesture as the game's back key.
(function () {
  // A service worker, installing and the screen lock need a secure context: https, or this
  // machine's own address. Elsewhere the game plays as a page and says why it cannot install.
  if (window.isSecureContext && 'serviceWorker' in navigator) {
    // The version the page runs: the worker that answered its files says (on the first start
    // the worker takes the page once it has kept them).
    var ask = function () {
      if (navigator.serviceWorker.controller) navigator.serviceWorker.controller.postMessage('version');
    };
    navigator.serviceWorker.addEventListener('message', function (event) {
      if (event.data && event.data.version && !Module.zelkVersion) Module.zelkVersion = event.data.version;
    });
    navigator.serviceWorker.addEventListener('controllerchange', ask);
    ask();
    navigator.serviceWorker.register('sw.js').catch(function (error) {
      console.error('zelkora: the app cannot work offline: ' + error);
    });
  } else {
    var why = window.isSecureContext ? 'this browser has no service workers'
      : 'the address is not secure (it needs https, or this machine\'s own 127.0.0.1)';
    console.warn('zelkora: playing as a page, not installable: ' + why);
    // The script loads on its own, so the page may be read already.
    var whenRead = function (then) {
      if (document.readyState === 'loading') addEventListener('DOMContentLoaded', then);
      else then();
    };
    whenRead(function () {
      var note = document.createElement('div');
      note.id = 'install-note';
      note.textContent = 'Playing as a page: it cannot be installed because ' + why + '.';
      note.style.cssText = 'position:absolute;left:8px;right:8px;top:8px;padding:8px;border-radius:6px;' +
        'background:#2a3242;color:#e8ecf4;font:13px sans-serif;text-align:center;pointer-events:none';
      document.body.appendChild(note);
      setTimeout(function () { note.remove(); }, 10000);
    });
  }

  // The game asks for the screen to stay on while riding; the browser lets the lock go when
  // the page is hidden, so it is asked for again when the page shows.
  var wanted = false, lock = null, asking = false;
  function apply() {
    if (!('wakeLock' in navigator)) return;
    if (!wanted && lock) { var held = lock; lock = null; held.release().catch(function () {}); }
    if (!wanted || lock || asking || document.visibilityState !== 'visible') return;
    asking = true;
    navigator.wakeLock.request('screen').then(function (sentinel) {
      asking = false;
      lock = sentinel;
      sentinel.addEventListener('release', function () { if (lock === sentinel) lock = null; });
      apply();  // let go at once if play ended meanwhile
    }).catch(function (error) {
      asking = false;
      console.warn('zelkora: the screen may sleep while riding: ' + error.message);
    });
  }
  Module.zelkKeepAwake = function (on) { wanted = on; apply(); };
  Module.zelkScreenAwake = function () { return !!lock && !lock.released; };
  document.addEventListener('visibilitychange', apply);

  // The back gesture or key leaves the page's one history entry of its own, which is put
  // back, and reaches the game as its back key (Escape).
  function key(type) {
    var event = new KeyboardEvent(type, { key: 'Escape', code: 'Escape', bubbles: true, cancelable: true });
    Object.defineProperty(event, 'keyCode', { get: function () { return 27; } });
    Object.defineProperty(event, 'which', { get: function () { return 27; } });
    document.dispatchEvent(event);
  }
  // Each press is held for a few frames, so the game sees it, and presses come one at a time.
  var presses = 0, pressing = false;
  function frames(n, then) { if (n === 0) then(); else requestAnimationFrame(function () { frames(n - 1, then); }); }
  function press() {
    if (pressing || presses === 0) return;
    presses--;
    pressing = true;
    key('keydown');
    frames(3, function () {
      key('keyup');
      frames(2, function () { pressing = false; press(); });
    });
  }
  var loaded = function (then) {
    if (document.readyState === 'complete') then();
    else addEventListener('load', then);
  };
  loaded(function () {
    history.pushState({ zelkora: 'back' }, '');
    addEventListener('popstate', function () {
      history.pushState({ zelkora: 'back' }, '');
      presses++;
      press();
    });
  });
})();
