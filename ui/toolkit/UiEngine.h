#pragma once

#include <optional>
#include <string>

class SApplication;
class ISystemObjectRegister;

// What InitUiEngine returns and ReleaseUiEngine disposes of.
struct UiEngine {
    SApplication* application = nullptr;
    // The image decoder the engine uses, by name ("imgdecoder-gdip"); kept for parity
    // with the toolkit's set-up, the pictures are decoded by Qt.
    std::u16string* decoderName = nullptr;
};

// The host-window class name of every window of the program.
inline constexpr char kHostWndClassName[] = "ORVATNA";

// Builds the application object for the program's module (its path), with the toolkit's
// own classes, then runs the program's register (layouts, skins, windows, interpolators)
// so its classes are known before the first layout is read. Creates Qt's application
// when there is none yet.
UiEngine InitUiEngine(const std::string& instance, ISystemObjectRegister* reg);
// The toolkit's system resources: system skins, message-box layout, edit menu.
void LoadSystemResources(SApplication* application);
// The program's resources: the named-id table, and the resource provider with its UI
// definition "uidef:xml_init" (fonts, strings, colours, skins, styles).
void LoadAppResources(SApplication* application);
// Makes the path, or without one the program's own folder (ending in "/"), the current
// directory; the result of that change.
bool SetDefaultDir(const std::optional<std::string>& path = std::nullopt);
// The folder SetDefaultDir uses without a path.
std::string DefaultDir();
void ReleaseUiEngine(UiEngine& engine);

// A message box with an empty caption and OK, also before the toolkit is set up (the
// second instance's notice): then the toolkit is made for the box and released after it.
void ShowStandaloneMessage(const std::u16string& text);
