// The browser side of the web front end: the content as the page downloads it, saves in IndexedDB with a
// write-ahead journal, the canvas's size in device pixels, input, page visibility and the window.pairfall
// hook that tests and debugging use.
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
    arrived: 0,  // content files written into the content folder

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
  pairfall_js_init: function(contentFolder) {
    var canvas = Module['canvas'];
    // The page's loader (index.html) hands over each content file as it arrives.
    var folder = UTF8ToString(contentFolder);
    FS.mkdirTree(folder);
    var content = Module['pairfallContent'];
    if (content) {
      content['take'](function(name, bytes) {
        FS.writeFile(folder + '/' + name, bytes);
        ++PF.arrived;
      });
    }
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

    document.addEventListener('visibilitychange', function() { PF.setHidden(document.visibilityState === 'hidden'); });
    // A page that unloads or goes into the back-forward cache is paused (and so saves) first.
    window.addEventListener('pagehide', function() { PF.setHidden(true); });
    window.addEventListener('pageshow', function() { PF.setHidden(document.visibilityState === 'hidden'); });

    var hook = window['pairfall'] = window['pairfall'] || {};
    hook['ready'] = false;
    // Milestones of the start, in milliseconds from the navigation: the code running, the app starting.
    hook['marks'] = {'main': performance.now()};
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
      // The game starts once its loading screen can be drawn.
      var content = Module['pairfallContent'];
      var start = function() {
        window['pairfall']['marks']['app'] = performance.now();
        _pairfall_storage_ready();
      };
      if (content) content['whenBooted'](start);
      else start();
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

  pairfall_js_content_count__deps: ['$PF'],
  pairfall_js_content_count: function() { return PF.arrived; },

  // The share (in millionths) of the named files that is in; the loader fetches them first.
  pairfall_js_content_want: function(names) {
    var content = Module['pairfallContent'];
    if (!content) return 1000000;
    var list = UTF8ToString(names).split('\n').filter(function(n) { return n.length > 0; });
    return Math.floor(content['want'](list) * 1000000);
  },

  // The first frame drawn of each scene, in milliseconds from the navigation.
  pairfall_js_drawn: function(scene) {
    var name = UTF8ToString(scene);
    var hook = window['pairfall'];
    var drawn = hook['drawn'] = hook['drawn'] || {};
    if (drawn[name] !== undefined) return;
    drawn[name] = performance.now();
    if (Module['onPairfallDrawn']) Module['onPairfallDrawn'](name);
  },

  pairfall_js_ready: function() {
    window['pairfall']['ready'] = true;
    if (Module['onPairfallReady']) Module['onPairfallReady']();
  },

  pairfall_js_fail: function(message) {
    var text = UTF8ToString(message);
    console.error('pairfall: ' + text);
    if (Module['onPairfallError']) Module['onPairfallError'](text);
  },
});
