#pragma once

// A round engine that only records: each call is written down as
// "name(arguments)", answers come from the script the test sets.

#include <CoreEngine.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// Shared by the test and every engine built from it; each engine reads and appends to the same
// lists.
struct EngineScript {
    QStringList calls;
    // The call (its text as recorded, "*" standing for any text) that throws, and how.
    QString throwOn;
    bool throwForeign = false; // std::runtime_error instead of the engine's exception
    QString message = QStringLiteral("engine refused the file");
    bool checks = true;
    bool removals = true;
    // Read only when an engine is built: later changes reach only engines made afterwards.
    QList<QPair<QString, long>> rounds; // code, date of last change
    int engines = 0;
    // Runs when a round load is asked, before the file it names is read.
    std::function<void()> beforeRoundRead;
    // What each round load read from the file it names ("<unreadable>" when it could not).
    QList<QByteArray> roundsRead;
};

class RecordingEngine : public engine::CoreEngine {
public:
    // Counts itself in `engines` and builds one owned round model per scripted round, with the
    // code, the code plus " name", and the date.
    explicit RecordingEngine(std::shared_ptr<EngineScript> script) : engine::CoreEngine(".", false), m_script(script) {
        ++m_script->engines;
        for (const auto& round : m_script->rounds)
            m_models.emplace_back(
                std::make_unique<engine::RoundModel>(wide(round.first), wide(round.first + " name"), round.second));
    }

    void loadCore(std::function<void()> onLoaded) override {
        record("loadCore()");
        onLoaded();
    }
    void loadRounds(const std::string& file, int encoding, const std::wstring& code) override {
        // Runs before the read, so the test can change or remove the file the load then sees.
        if (m_script->beforeRoundRead)
            m_script->beforeRoundRead();
        QFile read(QFile::decodeName(file.c_str()));
        m_script->roundsRead << (read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray("<unreadable>"));
        // Recorded after the read, so a load that throws still leaves its entry in `roundsRead`.
        record(call("loadRounds", file, encoding, code));
    }
    void loadCollectPointTag(const std::string& file, int encoding) override {
        record(call("loadCollectPointTag", file, encoding));
    }
    void loadMeterTag(const std::string& file, int encoding) override { record(call("loadMeterTag", file, encoding)); }
    void loadAMRKey(const std::string& file, int encoding) override { record(call("loadAMRKey", file, encoding)); }
    void loadParameters(const std::string& file, int encoding) override {
        record(call("loadParameters", file, encoding));
    }
    bool assertCollectPointTag() override {
        record("assertCollectPointTag()");
        return m_script->checks;
    }
    bool assertMeterTag() override {
        record("assertMeterTag()");
        return m_script->checks;
    }
    // The unloads append a line naming what they unloaded, as the engine appends its lines.
    void downloadRoundToQuarnFile(const std::string& file, int encoding, const std::wstring& code) override {
        record(call("downloadRoundToQuarnFile", file, encoding, code));
        // Only reached if recording did not throw, so a refused unload leaves the file unchanged.
        append(file, "UNLOADED " + QString::fromStdWString(code).toStdString());
    }
    void downloadParameterToFile(const std::string& file, int encoding) override {
        record(call("downloadParameterToFile", file, encoding));
        append(file, "UNLOADED PARAMETERS");
    }
    std::vector<engine::RoundModel*> getRoundsList() override {
        record("getRoundsList()");
        std::vector<engine::RoundModel*> list;
        // The pointers stay owned by `m_models` and are valid only while this engine lives.
        for (auto& model : m_models)
            list.push_back(model.get());
        return list;
    }
    bool removeRoundByCode(const std::wstring& code) override {
        record("removeRoundByCode(" + narrow(code) + ")");
        return m_script->removals;
    }
    bool removeAllRounds() override {
        record("removeAllRounds()");
        return m_script->removals;
    }

    // Copies each UTF-16 unit into one wchar_t; `narrow` casts each wchar_t back to 16 bits, so
    // the two are inverse for text built this way.
    static std::wstring wide(const QString& text) { return std::wstring(text.utf16(), text.utf16() + text.size()); }
    static QString narrow(const std::wstring& text) {
        QString out;
        for (wchar_t c : text)
            out += QChar(static_cast<ushort>(c));
        return out;
    }

private:
    static void append(const std::string& file, const std::string& line) {
        std::ofstream out(file, std::ios::app | std::ios::binary);
        out << line << "\r\n";
    }

    static QString call(const char* name, const std::string& file, int encoding, const std::wstring& code) {
        // For example, call("loadRounds", "r.dat", 1, L"R01") gives "loadRounds(r.dat,1,R01)", the
        // text that `throwOn` patterns are written against.
        return QString("%1(%2,%3,%4)").arg(name, QString::fromStdString(file)).arg(encoding).arg(narrow(code));
    }
    static QString call(const char* name, const std::string& file, int encoding) {
        return QString("%1(%2,%3)").arg(name, QString::fromStdString(file)).arg(encoding);
    }
    // Each '*' becomes ".*" and every other character is escaped, so it matches literally; the
    // whole text must match. For example, "loadRounds(*)" matches "loadRounds(r.dat,1,R01)" but
    // not "xloadRounds(r.dat)".
    static bool matches(const QString& text, const QString& pattern) {
        QStringList parts = pattern.split('*');
        for (QString& part : parts)
            part = QRegularExpression::escape(part);
        return QRegularExpression(QRegularExpression::anchoredPattern(parts.join(".*"))).match(text).hasMatch();
    }
    void record(const QString& text) {
        m_script->calls << text;
        // The call is appended before the throw, so the failing call still appears in `calls`.
        if (!m_script->throwOn.isEmpty() && matches(text, m_script->throwOn)) {
            if (m_script->throwForeign)
                throw std::runtime_error(m_script->message.toStdString());
            // Otherwise the engine's own exception type, carrying the same message.
            throw ModuleQuarn::Exception(m_script->message.toStdString());
        }
    }

    std::shared_ptr<EngineScript> m_script;
    std::vector<std::unique_ptr<engine::RoundModel>> m_models;
};
