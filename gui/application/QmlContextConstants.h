#pragma once

class QQmlContext;

// The fixed names the skin's QML shares with the program: drag-and-drop data types, focus
// areas, set-file extensions, track types, collection names, touch-drag kinds and preference
// tabs; the deck-layer view modes only on a player or console.
void setQmlContextConstants(QQmlContext* context, bool playerOrConsole);
