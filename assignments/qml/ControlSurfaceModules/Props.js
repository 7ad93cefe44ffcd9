.pragma library

// Reads and writes of state property objects (Tessel.getProperty) that tolerate a missing
// property or a translator that has not reached the script thread yet: reads give the
// kind's neutral value, writes do nothing. Bindings that call these still see every
// translator member they read, so they are evaluated again when it changes.

function tr(p) { return p && p.translator ? p.translator : null }
function state(p) { var t = tr(p); return t !== null && t.state === true }
function string(p) { var t = tr(p); return t && t.string !== undefined ? String(t.string) : "" }
function index(p) { var t = tr(p); return t && t.index !== undefined ? t.index : 0 }
function flashing(p) { var t = tr(p); return t !== null && t.flashing === true }
function editable(p) { var t = tr(p); return t !== null && t.editable === true }
function unnormalized(p) { var t = tr(p); return t && t.unnormalized !== undefined ? Number(t.unnormalized) : 0 }
function entries(p) { var t = tr(p); return t && t.entries ? t.entries : [] }
function numEntries(p) { var t = tr(p); return t && t.numEntries !== undefined ? t.numEntries : 0 }
function color(p, fallback) { var t = tr(p); return t && t.color !== undefined ? t.color : fallback }

function setState(p, on) { var t = tr(p); if (t) t.state = on }
function invert(p) { var t = tr(p); if (t) t.state = !t.state }
// True and at once false: the property sees a press.
function pulse(p) { setState(p, true); setState(p, false) }
function setString(p, text) { var t = tr(p); if (t) t.string = text }
