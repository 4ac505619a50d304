#pragma once

#include <QString>

#include <functional>
#include <string>

namespace engine {
class CoreEngine;
} // namespace engine

// The round engine as the wired Logics drive it, on the handheld's database
// brought to the Logic's work folder (WorkDatabase). Its text is wide; ours is QString.
class WiredEngine {
public:
    using Factory = std::function<engine::CoreEngine*(const std::string& workDir)>;

    // The real round engine.
    static Factory defaultFactory();

    // Replaces the engine by a new one on `workDir` and loads its core;
    // onLoaded runs once that is done. Nothing the factory or the engine throws
    // before then escapes into the event loop: the answer is false, with the
    // exception's text in failure (empty when there is none, or no engine came).
    static bool start(engine::CoreEngine*& engine, const Factory& factory, const QString& workDir,
                      const std::function<void()>& onLoaded, QString& failure);

    static std::wstring toWide(const QString& text);
    static QString fromWide(const std::wstring& text);
};
