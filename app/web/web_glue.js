// The browser side of the web front end: saves in IndexedDB with a write-ahead journal, the canvas's
// size in device pixels, input, page visibility and the window.pairfall hook that tests and debugging use.
mergeInto(LibraryManager.library, {
  $PF: {
    // Files written since the last completed database sync, kept in localStorage: it writes synchronously,
    // so a save made while the page unloads (pagehide) survives even when the sync cannot finish.
    journalPrefix: 'pairfall-journal:',
    folders: [],
    generation: 0,
    journaled: {},  // path -> generation of its newest journal entry
    syncing: false,
    again: false,
    queued: false,
    syncs: 0,
    deviceSize: null,  // exact backing size from ResizeObserver, when the browser reports it
    hidden: false,
    started: false,

    encode: function(bytes) {
      var s = '';
      for (var i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(s);
    },
    decode: function(text) {
      var s = atob(text);
      var bytes = new Uint8Array(s.length);
      for (var i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
      return bytes;
    },
    inFolders: function(path) {
      return PF.folders.some(function(f) { return path.indexOf(f + '/') === 0; });
    },
    journalKeys: function() {
      var keys = [];
      try {
        for (var i = 0; i < localStorage.length; ++i) {
          var k = localStorage.key(i);
          if (k && k.indexOf(PF.journalPrefix) === 0) keys.push(k);
        }
      } catch (e) {}
      return keys;
    },
    replayJournal: function() {
      var n = 0;
      PF.journalKeys().forEach(function(k) {
        var path = k.substring(PF.journalPrefix.length);
        try {
          if (!PF.inFolders(path)) throw new Error('outside the data folders');
          FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
          FS.writeFile(path, PF.decode(localStorage.getItem(k)));
          PF.journaled[path] = ++PF.generation;
          ++n;
        } catch (e) {
          console.warn('pairfall: journal entry ' + path + ' dropped:', e);
          try { localStorage.removeItem(k); } catch (e2) {}
        }
      });
      if (n) PF.sync();
    },
    dropJournal: function(upTo) {
      Object.keys(PF.journaled).forEach(function(path) {
        if (PF.journaled[path] > upTo) return;
        delete PF.journaled[path];
        try { localStorage.removeItem(PF.journalPrefix + path); } catch (e) {}
      });
    },
    // One database sync at a time; writes during a sync get one more after it.
    sync: function() {
      if (PF.syncing) {
        PF.again = true;
        return;
      }
      PF.syncing = true;
      var upTo = PF.generation;
      FS.syncfs(false, function(err) {
        if (err) console.warn('pairfall: saving to IndexedDB failed; the journal keeps the data', err);
        else PF.dropJournal(upTo);
        PF.syncing = false;
        ++PF.syncs;
        if (PF.again) {
          PF.again = false;
          PF.sync();
        }
      });
    },
    setHidden: function(hidden) {
      if (hidden === PF.hidden) return;
      PF.hidden = hidden;
      if (PF.started) _pairfall_set_paused(hidden ? 1 : 0);
    },
  },

  pairfall_js_init__deps: ['$PF'],
  pairfall_js_init: function() {
    var canvas = Module['canvas'];
    PF.hidden = document.visibilityState === 'hidden';
    try {
      var observer = new ResizeObserver(function(entries) {
        var e = entries[entries.length - 1];
        var box = e.devicePixelContentBoxSize && e.devicePixelContentBoxSize[0];
        PF.deviceSize = box ? [box.inlineSize, box.blockSize] : null;
      });
      try {
        observer.observe(canvas, {box: 'device-pixel-content-box'});
      } catch (e) {
        observer.observe(canvas);
      }
    } catch (e) {}

    // One pointer at a time: the primary touch or the main mouse button, mapped to backing pixels.
    canvas.addEventListener('pointerdown', function(e) {
      if (!e.isPrimary || e.button !== 0) return;
      e.preventDefault();
      var r = canvas.getBoundingClientRect();
      if (r.width <= 0 || r.height <= 0) return;
      _pairfall_press((e.clientX - r.left) * canvas.width / r.width, (e.clientY - r.top) * canvas.height / r.height);
    });
    canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });

    // Keys for the game's text fields and keyboard play; a key the game takes is not the browser's too.
    // A character goes to a text field first; with none open, the letters of keyboard play are keys.
    var keyNames = {'Backspace': 'backspace', 'Enter': 'enter', 'Escape': 'escape', 'ArrowLeft': 'left',
                    'ArrowRight': 'right', 'ArrowUp': 'up', 'ArrowDown': 'down'};
    var playKeys = {' ': 'space', 'w': 'w', 'a': 'a', 'd': 'd', 'h': 'h', 'm': 'm', 's': 's'};
    var key = function(name) { return Module['ccall']('pairfall_key', 'number', ['string'], [name]); };
    window.addEventListener('keydown', function(e) {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      var took = 0;
      if (e.key === 'Tab') took = key(e.shiftKey ? 'shift+tab' : 'tab');
      else if (keyNames[e.key]) took = key(keyNames[e.key]);
      else if (e.key.length === 1 || (e.key.length === 2 && e.key.codePointAt(0) > 0xffff)) {
        took = Module['ccall']('pairfall_text', 'number', ['string'], [e.key]);
        var play = playKeys[e.key.toLowerCase()];
        if (!took && play) took = key(play);
      }
      if (took) e.preventDefault();
    });

    document.addEventListener('visibilitychange', function() { PF.setHidden(document.visibilityState === 'hidden'); });
    // A page that unloads or goes into the back-forward cache is paused (and so saves) first.
    window.addEventListener('pagehide', function() { PF.setHidden(true); });
    window.addEventListener('pageshow', function() { PF.setHidden(document.visibilityState === 'hidden'); });

    var hook = window['pairfall'] = window['pairfall'] || {};
    hook['ready'] = false;
    hook['stateJson'] = function() { return Module['ccall']('pairfall_state_json', 'string', [], []); };
    hook['state'] = function() { return JSON.parse(hook['stateJson']()); };
    hook['press'] = function(x, y) { _pairfall_press(x, y); };
    hook['storage'] = function() {
      return {'syncing': PF.syncing || PF.again || PF.queued, 'syncs': PF.syncs,
              'journal': Object.keys(PF.journaled).length};
    };
  },

  pairfall_js_mount__deps: ['$PF'],
  pairfall_js_mount: function(dataFolder, keyFolder) {
    PF.folders = [UTF8ToString(dataFolder), UTF8ToString(keyFolder)];
    PF.folders.forEach(function(f) {
      FS.mkdirTree(f);
      FS.mount(IDBFS, {}, f);
    });
    FS.syncfs(true, function(err) {
      if (err) console.warn('pairfall: saved data could not be read from IndexedDB', err);
      PF.replayJournal();
      _pairfall_storage_ready();
    });
  },

  pairfall_js_sync__deps: ['$PF'],
  pairfall_js_sync: function() {
    // Started after the current call into the game returns, so the journal entry of this write is counted.
    if (PF.queued) return;
    PF.queued = true;
    Promise.resolve().then(function() {
      PF.queued = false;
      PF.sync();
    });
  },

  pairfall_js_written__deps: ['$PF'],
  pairfall_js_written: function(pathPtr) {
    var path = UTF8ToString(pathPtr);
    try {
      localStorage.setItem(PF.journalPrefix + path, PF.encode(FS.readFile(path)));
      PF.journaled[path] = ++PF.generation;
    } catch (e) {
      // No localStorage (or full): the database alone keeps the data.
    }
  },

  pairfall_js_renamed__deps: ['$PF', 'pairfall_js_sync'],
  pairfall_js_renamed: function(fromPtr, toPtr) {
    var from = UTF8ToString(fromPtr);
    delete PF.journaled[from];
    try { localStorage.removeItem(PF.journalPrefix + from); } catch (e) {}
    _pairfall_js_sync();
  },

  pairfall_js_backing_size__deps: ['$PF'],
  pairfall_js_backing_size: function(widthPtr, heightPtr) {
    var r = Module['canvas'].getBoundingClientRect();
    var ratio = window.devicePixelRatio || 1;
    var w = Math.round(r.width * ratio);
    var h = Math.round(r.height * ratio);
    // The observer's size is exact where CSS x ratio is off by rounding; emulated ratios (headless,
    // devtools) leave it in CSS pixels, so it only counts when it agrees.
    var d = PF.deviceSize;
    if (d && Math.abs(d[0] - w) <= 2 && Math.abs(d[1] - h) <= 2) {
      w = d[0];
      h = d[1];
    }
    HEAP32[widthPtr >> 2] = Math.max(1, w);
    HEAP32[heightPtr >> 2] = Math.max(1, h);
  },

  pairfall_js_language: function(out, capacity) {
    var tag = (navigator.languages && navigator.languages[0]) || navigator.language || 'en';
    stringToUTF8(tag, out, capacity);
    return 0;
  },

  pairfall_js_started__deps: ['$PF'],
  pairfall_js_started: function() {
    PF.started = true;
    // Hidden already while the data loaded: the game hears of it now.
    if (PF.hidden) _pairfall_set_paused(1);
  },

  pairfall_js_ready: function() {
    window['pairfall']['ready'] = true;
    if (Module['onPairfallReady']) Module['onPairfallReady']();
  },

  // ---- keyboard play: gamepads, the live region and the page's language ----

  // Every connected gamepad in the standard layout, one bit a button (A, B, X, Y, LB, RB, Back, Start, up,
  // down, left, right); the left stick counts as the d-pad.
  pairfall_js_gamepad: function() {
    var pads = navigator.getGamepads ? navigator.getGamepads() : [];
    var bits = 0;
    var map = [0, 1, 2, 3, 4, 5, 8, 9, 12, 13, 14, 15];
    for (var i = 0; i < pads.length; ++i) {
      var p = pads[i];
      if (!p || !p.connected) continue;
      for (var k = 0; k < map.length; ++k) {
        var b = p.buttons[map[k]];
        if (b && b.pressed) bits |= 1 << k;
      }
      var x = p.axes[0] || 0, y = p.axes[1] || 0;
      if (y < -0.5) bits |= 1 << 8;
      if (y > 0.5) bits |= 1 << 9;
      if (x < -0.5) bits |= 1 << 10;
      if (x > 0.5) bits |= 1 << 11;
    }
    return bits;
  },

  pairfall_js_prefers_reduced_motion: function() {
    return window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches ? 1 : 0;
  },

  // Each cue a new line of the live region (polite, or assertive for warnings), so that a cue said twice is
  // read twice; the oldest lines go.
  pairfall_js_speak: function(textPtr, assertive) {
    var region = document.getElementById(assertive ? 'spoken-assertive' : 'spoken-polite');
    if (!region) return;
    var line = document.createElement('div');
    line.textContent = UTF8ToString(textPtr);
    region.appendChild(line);
    while (region.childNodes.length > 8) region.removeChild(region.firstChild);
  },

  pairfall_js_set_lang: function(tagPtr) {
    document.documentElement.lang = UTF8ToString(tagPtr);
  },

  pairfall_js_fail: function(message) {
    var text = UTF8ToString(message);
    console.error('pairfall: ' + text);
    if (Module['onPairfallError']) Module['onPairfallError'](text);
  },
});
