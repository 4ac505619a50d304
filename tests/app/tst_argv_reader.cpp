/*
 * Pins down how ArgvReader matches arguments against the program's option table as
 * ProgramEntry::addOptions fills it: which options end up defined and with what value, the error
 * code, the optional list of leftover arguments, and the help text. Arguments reach the reader
 * either as a C-style argc/argv array, built here from UTF-8 bytes, or as a list of option
 * strings, and the two forms follow different rules. Each case builds a fresh reader, so no state
 * carries between rows except where a test applies twice on purpose.
 */
#include "ArgvReader.h"
#include "ProgramEntry.h"

#include <QtTest>

#include "TestRegistry.h"

#include <vector>

namespace {

// Marks a null value apart from an empty one, so an option given with no value (null) and one
// given as --script= (empty) compare differently.
QString shown(const QString& value) {
    return value.isNull() ? QStringLiteral("<null>") : value;
}

// The defined options of the program's table as "name=value", value "<null>" when none was given.
QStringList definedOptions(const ArgvReader& reader) {
    // names and indices are parallel arrays: entry i of each is the same option, and the loop
    // reads exactly 14 of both, so the result follows table order, not argument order.
    static const char* const names[] = {"--help",     "--config-edit",
                                        "--script",   "--verbose",
                                        "--log-path", "--graphic",
                                        "--tools",    "--diagnostic",
                                        "/S",         "/I",
                                        "/O",         "/G",
                                        "/T",         "/D"};
    static const int indices[] = {
        ProgramEntry::Help,         ProgramEntry::ConfigEdit,      ProgramEntry::Script,
        ProgramEntry::Verbose,      ProgramEntry::LogPath,         ProgramEntry::Graphic,
        ProgramEntry::Tools,        ProgramEntry::Diagnostic,      ProgramEntry::LegacyConfigEdit,
        ProgramEntry::LegacyScript, ProgramEntry::LegacyLogPath,   ProgramEntry::LegacyGraphic,
        ProgramEntry::LegacyTools,  ProgramEntry::LegacyDiagnostic};
    QStringList result;
    for (int i = 0; i < 14; ++i) {
        if (reader.isOptionDefined(indices[i]))
            result << QString::fromLatin1(names[i]) + "=" + shown(reader.getOptionValue(indices[i]));
    }
    return result;
}

void applyArgv(ArgvReader& reader, const QStringList& args, QStringList* optional = nullptr) {
    // The byte arrays must outlive apply, since argv only holds pointers into them; the pointers
    // are taken only after every array exists.
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& b : bytes)
        argv.push_back(b.constData());
    reader.apply(static_cast<int>(argv.size()), argv.data(), optional);
}

} // namespace

class ArgvReaderTest : public QObject {
    Q_OBJECT

private slots:
    void argvMatching_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("defined");
        QTest::addColumn<int>("errorCode");
        // Every row gets a program path as argv[0], which the reader does not treat as an option.
        auto row = [](const char* name, QStringList args, QStringList defined, int error = 0) {
            args.prepend("/opt/tessaline/tessaline");
            QTest::newRow(name) << args << defined << error;
        };
        row("nothing", {}, {});
        row("separate value", {"--script", "a.txt"}, {"--script=a.txt"});
        // An option that takes a value waits for the next plain argument; when none comes it stays
        // defined with a null value.
        row("awaiting at the end", {"--script"}, {"--script=<null>"});
        row("verbose takes the next argument", {"--verbose", "x"}, {"--verbose=x"});
        // A second option takes over the wait, leaving --script defined but null.
        row("later option takes over the wait", {"--script", "--verbose", "p.txt"},
            {"--script=<null>", "--verbose=p.txt"});
        row("equals form", {"--log-path=out.txt"}, {"--log-path=out.txt"});
        row("empty after equals", {"--script="}, {"--script="});
        // More than one equals sign sets error code 1 and leaves the option without a value.
        row("two equals", {"--script=a=b"}, {"--script=<null>"}, 1);
        // A value given with equals does not end another option's wait: p still goes to --script.
        row("equals keeps the wait", {"--script", "--verbose=v", "p"}, {"--script=p", "--verbose=v"});
        // Matching is by prefix, so --helpme defines --help.
        row("prefix match", {"--helpme"}, {"--help=<null>"});
        // For /I the text after the prefix is dropped and the next argument becomes the value.
        row("slash prefix with text", {"/Iscript.txt", "x"}, {"/I=x"});
        row("case-sensitive", {"--SCRIPT", "/i"}, {});
        // An argument of exactly a letter, a colon and a forward slash is read as the matching
        // slash option; for example I:/ then s.txt gives /I=s.txt.
        row("drive letter rewrite", {"I:/", "s.txt"}, {"/I=s.txt"});
        row("drive letter O", {"O:/", "status.txt"}, {"/O=status.txt"});
        row("four characters not rewritten", {"AB:/"}, {});
        row("backslash not rewritten", {"I:\\", "x"}, {});
        row("given twice keeps the later", {"--script=a", "--script=b"}, {"--script=b"});
        // Each wait takes one value only; b is left over.
        row("value taken once", {"--script", "a", "b"}, {"--script=a"});
        row("utf8 value", {"--script", QString::fromUtf8("tournée.txt")}, {QString::fromUtf8("--script=tournée.txt")});
    }

    void argvMatching() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, defined);
        QFETCH(int, errorCode);
        ArgvReader reader("Tessaline", "Sorbenne Sync Application");
        ProgramEntry::addOptions(reader);
        applyArgv(reader, args);
        QCOMPARE(definedOptions(reader), defined);
        QCOMPARE(reader.errorCode(), errorCode);
    }

    // The optional list gets the program path and every plain argument, including p, which was
    // also taken as the value of --script; options themselves, even with equals, are left out.
    void optionalListKeepsValuesAndProgramPath() {
        ArgvReader reader("T", "D");
        ProgramEntry::addOptions(reader);
        QStringList optional;
        applyArgv(reader, {"/opt/tessaline", "--script", "p", "z", "--verbose=1"}, &optional);
        QCOMPARE(optional, QStringList({"/opt/tessaline", "p", "z"}));
    }

    // A second apply resets the error code and the defined flags, yet values stored by the first
    // apply stay readable; the bad --script=b=c entry did not replace a.
    void secondApplyClearsFlagsKeepsValues() {
        ArgvReader reader("T", "D");
        ProgramEntry::addOptions(reader);
        applyArgv(reader, {"prog", "--script=a", "--script=b=c"});
        QCOMPARE(reader.errorCode(), 1);
        applyArgv(reader, {"prog", "--tools"});
        QCOMPARE(reader.errorCode(), 0);
        QVERIFY(!reader.isOptionDefined(ProgramEntry::Script));
        QCOMPARE(reader.getOptionValue(ProgramEntry::Script), QString("a"));
        QVERIFY(reader.isOptionDefined(ProgramEntry::Tools));
    }

    // Indices follow the order of addition from zero, a repeated name gets its own index, and
    // out-of-range indices, negative ones included, read as undefined and null.
    void addOptionReturnsIndices() {
        ArgvReader reader("T", "D");
        QCOMPARE(reader.addOption("--a", "x"), 0);
        QCOMPARE(reader.addOption("--a", "dup"), 1);
        QVERIFY(reader.getOptionValue(0).isNull());
        QVERIFY(!reader.isOptionDefined(5));
        QVERIFY(reader.getOptionValue(-1).isNull());
    }

    // In the list form each entry is one option with its value after a blank or an equals sign;
    // matching single or double quotes around the value are stripped, a mixed pair stays and a
    // lone quote is dropped.
    void listForm_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("defined");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QStringList>("optional");
        QTest::newRow("equals") << QStringList{"--script=a"} << QStringList{"--script=a"} << 0 << QStringList{};
        QTest::newRow("blank") << QStringList{"--script a"} << QStringList{"--script=a"} << 0 << QStringList{};
        QTest::newRow("double quotes") << QStringList{"--script=\"a b\""} << QStringList{"--script=a b"} << 0
                                       << QStringList{};
        QTest::newRow("single quotes") << QStringList{"--script 'x'"} << QStringList{"--script=x"} << 0
                                       << QStringList{};
        QTest::newRow("mixed quotes stay")
            << QStringList{"--script=\"x'"} << QStringList{"--script=\"x'"} << 0 << QStringList{};
        QTest::newRow("lone quote") << QStringList{"--script=\""} << QStringList{"--script="} << 0 << QStringList{};
        // Two blanks in one entry are an error, just like two equals signs.
        QTest::newRow("two blanks") << QStringList{"--script a b"} << QStringList{"--script=<null>"} << 1
                                    << QStringList{};
        QTest::newRow("two equals") << QStringList{"--script=a=b"} << QStringList{"--script=<null>"} << 1
                                    << QStringList{};
        // No wait carries from one entry to the next, and there is no program path in front, so p
        // goes to the optional list.
        QTest::newRow("no value, no wait")
            << QStringList{"--script", "p"} << QStringList{"--script=<null>"} << 0 << QStringList{"p"};
        // The drive-letter rewrite applies to the argv form only.
        QTest::newRow("no drive rewrite") << QStringList{"I:/"} << QStringList{} << 0 << QStringList{"I:/"};
    }

    void listForm() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, defined);
        QFETCH(int, errorCode);
        QFETCH(QStringList, optional);
        ArgvReader reader("T", "D");
        ProgramEntry::addOptions(reader);
        QStringList rest;
        reader.apply(args, &rest);
        QCOMPARE(definedOptions(reader), defined);
        QCOMPARE(reader.errorCode(), errorCode);
        QCOMPARE(rest, optional);
    }

    void usageText() {
        ArgvReader reader(ProgramEntry::kProgramName, ProgramEntry::kDescription);
        ProgramEntry::addOptions(reader);
        // The help text must match the stored file byte for byte.
        QFile expected(QStringLiteral(TS_TEST_DATA_DIR "/core/usage.txt"));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        QCOMPARE(reader.helpText(), expected.readAll());
    }

    void longNameIsWrittenWhole() {
        ArgvReader reader("N", "D");
        // A 32-character name is written in full after a five-space indent, with its description
        // right after it and no padding between.
        reader.addOption(QString(32, 'x'), "help");
        QCOMPARE(reader.helpText(),
                 QByteArray("Utilisation : N [OPTION]...\nD\n     ") + QByteArray(32, 'x') + "help\n");
    }
};

TS_TEST(ArgvReaderTest)
#include "tst_argv_reader.moc"
