// Which server the page plays with: config.json beside the page ({"backend": "https://host/api"}; "none"
// or an empty value for no server, when the in-process stand-in plays), else, when the host has no
// config.json, the page's own origin under /api. The page fetches it at every start, revalidated with the
// host (a host changes its server without a new build; the service worker keeps the last answer for a visit
// without a network). package_web.mjs writes this
// file into index.html; the node tests require it.
var pairfallBackendConfig = (function () {
  'use strict';
  // The reply to GET config.json as {url, source, error}: status 0 when none came (no network), text its
  // body. error says why a config.json that is there cannot be read: the page is then offline, never on
  // another server than the one its host meant.
  function fromReply(status, text, pageUrl) {
    var origin = new URL(pageUrl).origin;
    if (status === 0 || status === 404) return {url: origin + '/api', source: "the page's origin", error: ''};
    var where = {url: '', source: 'config.json', error: ''};
    if (status < 200 || status >= 300) {
      where.error = 'config.json answered ' + status;
      return where;
    }
    var v = null;
    try {
      v = JSON.parse(text);
    } catch (e) {}
    if (!v || typeof v !== 'object' || Array.isArray(v) || typeof v.backend !== 'string') {
      where.error = 'config.json is not {"backend": URL}';
      return where;
    }
    where.url = v.backend;
    return where;
  }
  // Fetches config.json beside pageUrl; resolves to fromReply's answer, whatever happens.
  function load(fetchFn, pageUrl) {
    var status = 0;
    return fetchFn(new URL('config.json', pageUrl).href, {cache: 'no-cache'})
      .then(function (r) {
        status = r.status;
        return r.text();
      })
      .then(function (text) { return fromReply(status, text, pageUrl); },
            function () { return fromReply(status, '', pageUrl); });
  }
  return {fromReply: fromReply, load: load};
})();
if (typeof module !== 'undefined') module.exports = pairfallBackendConfig;
