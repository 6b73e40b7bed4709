// The language's icon names and the theme icons they stand for (gui/icons.cpp renders them).
#pragma once

// Pairs a name the language accepts with a theme icon path. guiIconThemeName compares the name
// byte by byte, so names with umlauts such as "öffnen" match only when written in the same
// encoding.
struct GuiIconEntry {
  const char *name;
  const char *themeIcon;  // path below the theme's scalable folder, without "-symbolic.svg"
};

// guiIconThemeName searches this table front to back, so if a name were listed twice the first
// entry would win. An unlisted name gives null, and tabIcon then tries it as an image file
// instead.
inline constexpr GuiIconEntry guiIconTable[] = {
    {"speichern", "actions/document-save"},
    {"öffnen", "status/folder-open"},
    {"neu", "actions/document-new"},
    {"löschen", "actions/edit-delete"},
    {"hinzufügen", "actions/list-add"},
    {"entfernen", "actions/list-remove"},
    {"kopieren", "actions/edit-copy"},
    {"einfügen", "actions/edit-paste"},
    {"einstellungen", "emblems/emblem-system"},
    {"suchen", "actions/system-search"},
    {"start", "actions/media-playback-start"},
    {"stopp", "actions/media-playback-stop"},
    {"pause", "actions/media-playback-pause"},
    {"info", "status/dialog-information"},
    {"warnung", "status/dialog-warning"},
    {"fehler", "status/dialog-error"},
    {"frage", "status/dialog-question"},
    {"zurück", "actions/go-previous"},
    {"vor", "actions/go-next"},
    {"rückgängig", "actions/edit-undo"},
    {"wiederholen", "actions/edit-redo"},
    {"hoch", "actions/go-up"},
    {"runter", "actions/go-down"},
    {"home", "actions/go-home"},
    {"menü", "actions/open-menu"},
    {"schließen", "ui/window-close"},
    {"bestätigen", "actions/object-select"},
    {"aktualisieren", "actions/view-refresh"},
};
