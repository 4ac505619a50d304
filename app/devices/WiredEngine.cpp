/*
 * Builds and loads a round engine through a replaceable factory while keeping every exception
 * inside start(), and converts text between QString and the engine's wide strings, one UTF-16 unit
 * per wchar_t.
 */
#include "WiredEngine.h"

#include <CoreEngine.h>

#include <exception>

WiredEngine::Factory WiredEngine::defaultFactory() {
    return [](const std::string& workDir) { return new engine::CoreEngine(workDir, false); };
}

bool WiredEngine::start(engine::CoreEngine*& engine, const Factory& factory, const QString& workDir,
                        const std::function<void()>& onLoaded, QString& failure) {
    // The previous engine always goes first, so no engine from before outlives a start.
    delete engine;
    engine = nullptr;
    failure.clear();
    // Set by the callback, so an exception thrown after onLoaded ran still answers true.
    bool called = false;
    try {
        engine = factory(workDir.toUtf8().toStdString());
        if (!engine)
            return false;
        engine->loadCore([&called, onLoaded] {
            called = true;
            onLoaded();
        });
    } catch (const std::exception& e) {
        if (called)
            return true;
        failure = QString::fromUtf8(e.what());
        return false;
    } catch (...) {
        // An exception of another type has no text, so failure stays empty.
        return called;
    }
    return true;
}

std::wstring WiredEngine::toWide(const QString& text) {
    // A character outside the BMP stays two surrogate units.
    return std::wstring(text.utf16(), text.utf16() + text.size());
}

QString WiredEngine::fromWide(const std::wstring& text) {
    QString out;
    out.reserve(static_cast<int>(text.size()));
    // Each wchar_t keeps only its low 16 bits as one QChar.
    for (wchar_t c : text)
        out += QChar(static_cast<ushort>(c));
    return out;
}
