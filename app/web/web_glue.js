// The browser side of the web front end: the content as the page downloads it, saves in IndexedDB with a
// write-ahead journal, the canvas's size in device pixels, input, page visibility, the outside services
// (analytics and reminders kept in localStorage, links, sharing, vibration, the backend's fetch) and the
// window.pairfall hook that tests and debugging use.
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
    maxRatio: 2,       // backing pixels per CSS pixel at most
    backingScale: 0,   // the game's choice from its frames' pace (0: the most)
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

    // Analytics events, newest last, bounded so that a long-played page never fills its storage.
    analyticsKey: 'pairfall-analytics',
    analyticsLimit: 500,
    readJson: function(key, fallback) {
      try {
        var v = JSON.parse(localStorage.getItem(key));
        return v === null || v === undefined ? fallback : v;
      } catch (e) {
        return fallback;
      }
    },

    // Reminders: {id, channel, title, body, fire (seconds since the epoch, or null: at once), delivered}.
    // Kept across visits; shown by a timer while the page is open, or at the next visit once due.
    remindersKey: 'pairfall-reminders',
    reminders: null,
    reminderTimer: 0,
    permissionAsked: false,
    canNotify: function() {
      return typeof Notification !== 'undefined' || !!(navigator.serviceWorker && window.ServiceWorkerRegistration);
    },
    loadReminders: function() {
      if (PF.reminders) return PF.reminders;
      var v = PF.readJson(PF.remindersKey, null);
      PF.reminders = v && Array.isArray(v.reminders) ? v.reminders.filter(function(r) {
        return r && typeof r.id === 'number';
      }) : [];
      return PF.reminders;
    },
    saveReminders: function() {
      try {
        localStorage.setItem(PF.remindersKey, JSON.stringify({'reminders': PF.reminders}));
      } catch (e) {
        console.warn('pairfall: the reminders could not be kept', e);
      }
    },
    permitted: function() {
      return typeof Notification !== 'undefined' && Notification.permission === 'granted';
    },
    // Reminders on their way to the screen, by id: not shown again while the service worker works.
    showing: {},
    // Calls shown() once the notice is up (or a plain notification refused it), so that a page left in
    // between leaves the reminder waiting for the next visit instead of marked and never seen.
    showReminder: function(r, shown) {
      var title = r.title || 'Pairfall';
      var options = {'body': r.body || '', 'tag': 'pairfall-' + r.id, 'icon': 'icon-192.png'};
      function direct() {
        // Some browsers (Chrome on Android) only show notifications through a service worker.
        try { new Notification(title, options); } catch (e) { console.warn('pairfall: reminder not shown', e); }
        shown();
      }
      if (navigator.serviceWorker && navigator.serviceWorker.getRegistration) {
        navigator.serviceWorker.getRegistration().then(function(reg) {
          if (reg && reg.showNotification) reg.showNotification(title, options).then(shown, direct);
          else direct();
        }, direct);
      } else {
        direct();
      }
    },
    // Shows what is due (several at once count as one notice: the newest), then waits for the next.
    checkReminders: function() {
      if (PF.reminderTimer) clearTimeout(PF.reminderTimer);
      PF.reminderTimer = 0;
      var list = PF.loadReminders();
      var now = Date.now() / 1000;
      var waiting = list.filter(function(r) { return !r.delivered; });
      var due = waiting.filter(function(r) { return (r.fire === null || r.fire <= now) && !PF.showing[r.id]; });
      if (due.length && PF.permitted()) {
        var newest = due.reduce(function(a, b) { return (b.fire || 0) > (a.fire || 0) ? b : a; });
        due.forEach(function(r) { PF.showing[r.id] = true; });
        PF.showReminder(newest, function() {
          // Marked if still on the list: a reminder sent again meanwhile is a new one and still waits.
          var list = PF.loadReminders();
          due.forEach(function(r) {
            delete PF.showing[r.id];
            if (list.indexOf(r) >= 0) r.delivered = true;
          });
          PF.saveReminders();
          PF.checkReminders();
        });
      }
      var next = Infinity;
      waiting.forEach(function(r) {
        if (!r.delivered && r.fire !== null && r.fire > now) next = Math.min(next, r.fire);
      });
      // Timers past about 24 days fire at once; a long wait is taken in steps.
      if (next !== Infinity) PF.reminderTimer = setTimeout(PF.checkReminders, Math.min((next - now) * 1000 + 50, 0x7fffffff));
    },
    // The browser has not asked the player yet: the game offers reminders (after a first win) before this.
    permissionUnasked: function() {
      return !PF.permissionAsked && typeof Notification !== 'undefined' && Notification.permission === 'default';
    },
    // Asked only when the player said yes to the game's own question, from that tap: browsers refuse (or
    // penalise) a prompt without a gesture, and a prompt at a first tap says nothing of what it is for.
    askPermission: function() {
      if (!PF.permissionUnasked()) return;
      PF.permissionAsked = true;
      try {
        var asked = Notification.requestPermission(function() {});
        if (asked && asked.then) asked.then(function() { PF.checkReminders(); }, function() {});
      } catch (e) {}
    },

    // The backend's requests: id -> AbortController, so a slow server ends as "no answer", not a hang.
    fetches: {},

    // Real inputs over the game's text fields while they are open, so that a phone's keyboard, input
    // methods, paste and autofill work: the game draws the text and the caret, the inputs only take it.
    fields: [],     // the game's fields as last reported, in backing pixels
    inputs: [],     // one <input> per field
    composing: false,
    fieldAttributes: {
      'name': {'type': 'text', 'autocomplete': 'nickname', 'inputmode': 'text', 'autocapitalize': 'words',
               'enterkeyhint': 'next', 'aria-label': 'Display name'},
      'email': {'type': 'email', 'autocomplete': 'email', 'inputmode': 'email', 'autocapitalize': 'off',
                'enterkeyhint': 'next', 'aria-label': 'E-mail'},
      // The browser masks it and offers its password manager; the game draws dots.
      'password': {'type': 'password', 'autocomplete': 'current-password', 'inputmode': 'text',
                   'autocapitalize': 'off', 'enterkeyhint': 'go', 'aria-label': 'Password'}},
    fieldKind: function(f) { return f['password'] ? 'password' : f['email'] ? 'email' : 'name'; },
    // The input at a place takes the kind of the field there (the dialog's switch changes which fields show).
    setKind: function(input, kind, creating) {
      if (input.dataset['kind'] === kind + (creating ? '+' : '')) return;
      var attributes = PF.fieldAttributes[kind];
      Object.keys(attributes).forEach(function(k) { input.setAttribute(k, attributes[k]); });
      if (kind === 'password' && creating) input.setAttribute('autocomplete', 'new-password');
      input.dataset['kind'] = kind + (creating ? '+' : '');
    },
    makeInput: function(i) {
      var input = document.createElement('input');
      input.setAttribute('spellcheck', 'false');
      input.setAttribute('autocorrect', 'off');
      input.className = 'pairfall-field';
      input.dataset['field'] = String(i);
      // Above the canvas, invisible: the game draws the field under it in its own font.
      var st = input.style;
      st.position = 'fixed';
      st.margin = '0';
      st.padding = '0';
      st.border = 'none';
      st.outline = 'none';
      st.background = 'transparent';
      st.color = 'transparent';
      st.caretColor = 'transparent';
      st.textAlign = 'center';
      st.zIndex = '5';
      st.webkitTapHighlightColor = 'transparent';
      var send = function() {
        Module['ccall']('pairfall_field_text', 'number', ['number', 'string'], [i, input.value]);
      };
      input.addEventListener('input', send);
      input.addEventListener('compositionstart', function() { PF.composing = true; });
      input.addEventListener('compositionend', function() {
        PF.composing = false;
        send();
      });
      input.addEventListener('focus', function() {
        Module['ccall']('pairfall_field_focus', 'number', ['number'], [i]);
      });
      document.body.appendChild(input);
      return input;
    },
    // Lays the inputs over the fields as the canvas shows them now.
    placeFields: function() {
      var canvas = Module['canvas'];
      var r = canvas.getBoundingClientRect();
      if (!canvas.width || !canvas.height) return;
      var sx = r.width / canvas.width, sy = r.height / canvas.height;
      PF.inputs.forEach(function(input, i) {
        var f = PF.fields[i];
        var st = input.style;
        st.left = (r.left + f['x'] * sx) + 'px';
        st.top = (r.top + f['y'] * sy) + 'px';
        st.width = (f['w'] * sx) + 'px';
        st.height = (f['h'] * sy) + 'px';
        // 16 CSS pixels at least: a phone zooms the page into a smaller one.
        st.fontSize = Math.max(16, f['h'] * sy * 0.42) + 'px';
      });
    },
    showFields: function(fields) {
      var opening = PF.inputs.length === 0 && fields.length > 0;
      PF.fields = fields;
      while (PF.inputs.length > fields.length) {
        var gone = PF.inputs.pop();
        if (document.activeElement === gone) gone.blur();
        gone.remove();
      }
      while (PF.inputs.length < fields.length) PF.inputs.push(PF.makeInput(PF.inputs.length));
      if (!fields.length) {
        PF.composing = false;
        return;
      }
      PF.placeFields();
      var creating = fields.some(function(f) { return PF.fieldKind(f) === 'name'; });
      fields.forEach(function(f, i) {
        var input = PF.inputs[i];
        PF.setKind(input, PF.fieldKind(f), creating);
        // The game keeps a field to its limits: the input shows what it kept (not while an input method
        // composes, which would lose the composition).
        if (input.value !== f['value'] && !(PF.composing && document.activeElement === input)) input.value = f['value'];
        if (f['focused'] && document.activeElement !== input && (opening || PF.inputs.indexOf(document.activeElement) >= 0)) {
          input.focus({'preventScroll': true});
          var end = input.value.length;
          try { input.setSelectionRange(end, end); } catch (e) {}  // type=email has no selection
        }
      });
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

    // A finger or a held mouse moving over a list scrolls it, and so does the wheel.
    var backing = function(e) {
      var r = canvas.getBoundingClientRect();
      if (r.width <= 0 || r.height <= 0) return null;
      return [(e.clientX - r.left) * canvas.width / r.width, (e.clientY - r.top) * canvas.height / r.height,
              canvas.height / r.height];
    };
    var dragY = null;
    canvas.addEventListener('pointerdown', function(e) {
      var at = e.isPrimary && e.button === 0 ? backing(e) : null;
      dragY = at ? at[1] : null;
    });
    canvas.addEventListener('pointermove', function(e) {
      if (!e.isPrimary || dragY === null) return;
      var at = backing(e);
      if (!at) return;
      _pairfall_scroll(at[0], at[1], dragY - at[1]);
      dragY = at[1];
    });
    var dragEnd = function() { dragY = null; };
    canvas.addEventListener('pointerup', dragEnd);
    canvas.addEventListener('pointercancel', dragEnd);
    canvas.addEventListener('wheel', function(e) {
      var at = backing(e);
      if (!at) return;
      // Lines and pages in CSS pixels first, then backing pixels as the game counts them.
      var unit = e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? canvas.height / at[2] : 1;
      if (_pairfall_scroll(at[0], at[1], e.deltaY * unit * at[2])) e.preventDefault();
    }, {passive: false});

    // Keys for the game's text fields and keyboard play; a key the game takes is not the browser's too.
    // A character goes to a text field first; with none open, the letters of keyboard play are keys.
    var keyNames = {'Backspace': 'backspace', 'Enter': 'enter', 'Escape': 'escape', 'ArrowLeft': 'left',
                    'ArrowRight': 'right', 'ArrowUp': 'up', 'ArrowDown': 'down'};
    var playKeys = {' ': 'space', 'w': 'w', 'a': 'a', 'd': 'd', 'h': 'h', 'm': 'm', 's': 's'};
    var key = function(name) { return Module['ccall']('pairfall_key', 'number', ['string'], [name]); };
    window.addEventListener('keydown', function(e) {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      var took = 0;
      // In a field's input the input edits the text (its input events reach the game); the game takes
      // only the keys that move between the fields, sign in or cancel.
      if (PF.inputs.indexOf(e.target) >= 0) {
        if (e.isComposing || e.keyCode === 229) return;
        if (e.key === 'Tab') took = key(e.shiftKey ? 'shift+tab' : 'tab');
        else if (e.key === 'Enter' || e.key === 'Escape') took = key(e.key.toLowerCase());
        if (took) e.preventDefault();
        return;
      }
      if (e.key === 'Tab') took = key(e.shiftKey ? 'shift+tab' : 'tab');
      else if (keyNames[e.key]) took = key(keyNames[e.key]);
      else if (e.key.length === 1 || (e.key.length === 2 && e.key.codePointAt(0) > 0xffff)) {
        took = Module['ccall']('pairfall_text', 'number', ['string'], [e.key]);
        var play = playKeys[e.key.toLowerCase()];
        if (!took && play) took = key(play);
      }
      if (took) e.preventDefault();
    });

    var replace = function() { if (PF.inputs.length) PF.placeFields(); };
    window.addEventListener('resize', replace);
    window.addEventListener('orientationchange', replace);
    window.addEventListener('scroll', replace);
    if (window.visualViewport) window.visualViewport.addEventListener('resize', replace);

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
    hook['analytics'] = function() { return PF.readJson(PF.analyticsKey, []); };
    hook['reminders'] = function() { return JSON.parse(JSON.stringify(PF.loadReminders())); };
    // A reminder sent through the game's notification service, as the game sends one (tests, debugging).
    hook['remind'] = function(id, channel, title, body, seconds) {
      Module['ccall']('pairfall_remind', null, ['number', 'string', 'string', 'string', 'number'],
                      [id, channel, title, body, seconds]);
    };
    // The driver's "set gold N", "set item NAME N" and "goto N": 'gold', 'hint', 'magic', 'shuffle' or 'level'.
    hook['set'] = function(what, n) { return !!Module['ccall']('pairfall_set', 'number', ['string', 'number'], [what, n]); };
    hook['reminderStatus'] = function(id) {
      return ['unavailable', 'unknown', 'scheduled', 'delivered'][Module['ccall']('pairfall_reminder_status', 'number', ['number'], [id])];
    };
    PF.checkReminders();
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
    // Past two device pixels per CSS pixel a 2D board shows little more, and each one is filled every
    // frame (by the CPU where there is no GPU): the backing store stops there and the browser scales it.
    var ratio = Math.min(window.devicePixelRatio || 1, PF.maxRatio, PF.backingScale || Infinity);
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

  // The most backing pixels per CSS pixel, and the game's choice under it (it steps down when frames come
  // late, as the GPU cannot fill that many pixels a frame).
  pairfall_js_device_ratio__deps: ['$PF'],
  pairfall_js_device_ratio: function() { return Math.min(window.devicePixelRatio || 1, PF.maxRatio); },
  pairfall_js_set_backing_scale__deps: ['$PF'],
  pairfall_js_set_backing_scale: function(ratio) {
    var hook = window['pairfall'];
    // Tests of other things than the pace set this to keep the canvas at the device's ratio.
    if (hook['fixedBackingScale']) return;
    PF.backingScale = ratio;
    (hook['scales'] = hook['scales'] || []).push({'ratio': ratio, 'ms': performance.now()});
  },

  // Whether the browser has a network now; the page tells the game when that changes.
  pairfall_js_online: function() {
    if (!PF.watchingOnline) {
      PF.watchingOnline = true;
      window.addEventListener('online', function() { _pairfall_set_online(1); });
      window.addEventListener('offline', function() { _pairfall_set_online(0); });
    }
    return navigator.onLine ? 1 : 0;
  },
  pairfall_js_online__deps: ['$PF'],

  // The server the page names (index.html reads config.json): -1 while it is on its way, else the URL's
  // length, with where it came from and why a config.json could not be read (empty when it could). A page
  // without that hook (a test harness) is on its own origin's /api.
  pairfall_js_backend: function(out, capacity, sourceOut, sourceCapacity, errorOut, errorCapacity) {
    var hook = Module['pairfallBackend'];
    var b = hook ? hook() : {url: location.origin + '/api', source: "the page's origin", error: ''};
    if (!b) return -1;
    stringToUTF8(b.url, out, capacity);
    stringToUTF8(b.source, sourceOut, sourceCapacity);
    stringToUTF8(b.error, errorOut, errorCapacity);
    return lengthBytesUTF8(b.url);
  },

  // The browser's preferred languages, most wanted first, one tag a line.
  pairfall_js_language: function(out, capacity) {
    var tags = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || 'en'];
    stringToUTF8(Array.prototype.join.call(tags, '\n'), out, capacity);
    return 0;
  },

  // ---- the page round the game's column: the theme's colours, dimmed with the game's popups ----
  pairfall_js_set_backdrop: function(theme, dim) {
    document.body.dataset.theme = String(theme);
    var shade = document.getElementById('dim');
    if (shade) shade.style.opacity = String(Math.max(0, Math.min(1, dim)));
  },

  // ---- the notification permission, asked through the game's own question ----
  pairfall_js_permission_unasked__deps: ['$PF'],
  pairfall_js_permission_unasked: function() { return PF.permissionUnasked() ? 1 : 0; },
  pairfall_js_ask_permission__deps: ['$PF'],
  pairfall_js_ask_permission: function() { PF.askPermission(); },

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

  // Pictures the page had the browser decode (index.html): taken once each, written into the bound texture.
  pairfall_js_image_size: function(namePtr, wPtr, hPtr) {
    var c = Module['pairfallContent'], b = c && c['bitmaps'] && c['bitmaps'][UTF8ToString(namePtr)];
    if (!b) return 0;
    HEAP32[wPtr >> 2] = b.width;
    HEAP32[hPtr >> 2] = b.height;
    return 1;
  },
  pairfall_js_image_upload: function(namePtr, x, y, whole) {
    var c = Module['pairfallContent'], name = UTF8ToString(namePtr), b = c && c['bitmaps'] && c['bitmaps'][name];
    if (!b) return 0;
    delete c['bitmaps'][name];
    try {
      if (whole) GLctx.texImage2D(GLctx.TEXTURE_2D, 0, GLctx.RGBA, GLctx.RGBA, GLctx.UNSIGNED_BYTE, b);
      else GLctx.texSubImage2D(GLctx.TEXTURE_2D, 0, x, y, GLctx.RGBA, GLctx.UNSIGNED_BYTE, b);
      return 1;
    } catch (e) {
      return 0;
    } finally {
      if (b.close) b.close();
    }
  },

  // Files the next screen shows: first of the later ones, once the first screen is up.
  pairfall_js_content_soon: function(names) {
    var content = Module['pairfallContent'];
    if (!content || !content['soon']) return;
    content['soon'](UTF8ToString(names).split('\n').filter(function(n) { return n.length > 0; }));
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
    window['pairfall']['marks']['ready'] = performance.now();
    if (Module['onPairfallReady']) Module['onPairfallReady']();
  },

  pairfall_js_analytics__deps: ['$PF'],
  pairfall_js_analytics: function(namePtr) {
    var events = PF.readJson(PF.analyticsKey, []);
    if (!Array.isArray(events)) events = [];
    events.push({'t': new Date().toISOString(), 'name': UTF8ToString(namePtr)});
    if (events.length > PF.analyticsLimit) events = events.slice(events.length - PF.analyticsLimit);
    try { localStorage.setItem(PF.analyticsKey, JSON.stringify(events)); } catch (e) {}
  },

  // 1 when a new tab was asked for. noopener: the store page gets no handle on the game's window.
  pairfall_js_open_url: function(urlPtr) {
    var url = UTF8ToString(urlPtr);
    if (!/^https?:\/\/[^\s]+$/i.test(url)) return 0;
    window.open(url, '_blank', 'noopener');
    return 1;
  },

  pairfall_js_share: function(textPtr) {
    var text = UTF8ToString(textPtr);
    function copy() {
      if (navigator.clipboard && navigator.clipboard.writeText)
        navigator.clipboard.writeText(text).catch(function(e) { console.warn('pairfall: nothing shared', e); });
      else console.warn('pairfall: this browser can neither share nor copy');
    }
    if (navigator.share) {
      // A cancelled share sheet rejects too: only a browser that cannot share falls back to the clipboard.
      navigator.share({'text': text}).catch(function(e) { if (e && e.name !== 'AbortError') copy(); });
    } else {
      copy();
    }
  },

  pairfall_js_vibrate: function(ms) {
    if (navigator.vibrate) navigator.vibrate(ms);
  },

  // -1 no notifications in this browser (or nowhere to keep them), 0 unknown, 1 scheduled, 2 delivered.
  pairfall_js_reminder_status__deps: ['$PF'],
  pairfall_js_reminder_status: function(id) {
    try {
      localStorage.getItem(PF.remindersKey);
    } catch (e) {
      return -1;
    }
    if (!PF.canNotify()) return -1;
    var r = PF.loadReminders().find(function(r) { return r.id === id; });
    return !r ? 0 : r.delivered ? 2 : 1;
  },

  pairfall_js_reminder_send__deps: ['$PF'],
  pairfall_js_reminder_send: function(id, channelPtr, titlePtr, bodyPtr, hasFire, fire) {
    var list = PF.loadReminders().filter(function(r) { return r.id !== id; });
    list.push({'id': id, 'channel': UTF8ToString(channelPtr), 'title': UTF8ToString(titlePtr),
               'body': UTF8ToString(bodyPtr), 'fire': hasFire ? fire : null, 'delivered': false});
    PF.reminders = list;
    PF.saveReminders();
    PF.checkReminders();
  },

  pairfall_js_reminder_cancel__deps: ['$PF'],
  pairfall_js_reminder_cancel: function(id) {
    PF.reminders = PF.loadReminders().filter(function(r) { return r.id !== id; });
    PF.saveReminders();
    PF.checkReminders();
  },

  // The reply goes back through _pairfall_fetch_done, later, from the event loop. The ticket travels in the
  // Authorization header only and is never logged. A reply past maxBytes is refused: a declared length past
  // it before the body is read, else the body is read as a stream and cancelled where it passes it.
  pairfall_js_fetch__deps: ['$PF', 'malloc', 'free'],
  pairfall_js_fetch: function(id, methodPtr, urlPtr, bodyPtr, bearerPtr, timeoutMs, maxBytes) {
    var method = UTF8ToString(methodPtr), url = UTF8ToString(urlPtr), body = UTF8ToString(bodyPtr);
    var bearer = UTF8ToString(bearerPtr);
    var headers = {'Accept': 'application/json'};
    if (method === 'POST') headers['Content-Type'] = 'application/json';
    if (bearer) headers['Authorization'] = 'Bearer ' + bearer;
    var controller = typeof AbortController !== 'undefined' ? new AbortController() : null;
    var timer = controller ? setTimeout(function() { controller.abort(); }, timeoutMs) : 0;
    var finished = false;
    function copy(text) {
      var n = lengthBytesUTF8(text) + 1, p = _malloc(n);
      stringToUTF8(text, p, n);
      return p;
    }
    // Once per request: an abort after a refusal fails the fetch a second time.
    function done(status, text, error, tooLarge) {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      var t = copy(text), e = copy(error);
      _pairfall_fetch_done(id, status, t, e, tooLarge ? 1 : 0);
      _free(t);
      _free(e);
    }
    function tooLarge(res) {
      done(res.status, '', '', true);
      if (controller) controller.abort();
    }
    function read(res) {
      var declared = res.headers.get('Content-Length');
      if (declared !== null && Number(declared) > maxBytes) return tooLarge(res);
      if (!res.body || !res.body.getReader || typeof TextDecoder === 'undefined') {
        return res.text().then(function(text) {
          if (lengthBytesUTF8(text) > maxBytes) tooLarge(res);
          else done(res.status, text, '', false);
        });
      }
      var reader = res.body.getReader(), chunks = [], total = 0;
      function next() {
        return reader.read().then(function(step) {
          if (step.done) {
            var bytes = new Uint8Array(total), at = 0;
            for (var i = 0; i < chunks.length; ++i) {
              bytes.set(chunks[i], at);
              at += chunks[i].length;
            }
            done(res.status, new TextDecoder().decode(bytes), '', false);
            return;
          }
          total += step.value.length;
          if (total > maxBytes) {
            reader.cancel().catch(function() {});
            return tooLarge(res);
          }
          chunks.push(step.value);
          return next();
        });
      }
      return next();
    }
    var init = {'method': method, 'headers': headers, 'credentials': 'omit', 'cache': 'no-store',
                // A redirect could carry the ticket elsewhere.
                'redirect': 'error'};
    if (method === 'POST') init['body'] = body;
    if (controller) init['signal'] = controller.signal;
    try {
      fetch(url, init).then(read).catch(function(e) {
        done(0, '', e && e.name === 'AbortError' ? 'no answer in time' : 'no connection', false);
      });
    } catch (e) {
      // Never answered from inside the call that asked.
      Promise.resolve().then(function() { done(0, '', 'the request could not be made', false); });
    }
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

  pairfall_js_fields__deps: ['$PF'],
  pairfall_js_fields: function(jsonPtr) {
    var fields = [];
    try { fields = JSON.parse(UTF8ToString(jsonPtr)); } catch (e) {}
    PF.showFields(Array.isArray(fields) ? fields : []);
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
