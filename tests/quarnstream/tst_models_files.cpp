/*
 * Reads the lines of two data files, one 8-bit and one UTF-16LE, and sends each line to the model
 * its first character selects. The test then checks that parsing and the mandatory check report
 * nothing and that the model builds the same line back. roundTrip builds one model and gathers its
 * errors and rebuilt line into a Result, and roundTripByType picks the model class from the type
 * digit. A second test reads only the first 8-bit line and checks that its accented texts decode
 * to the expected characters.
 */
#include "AMRQuarnModel.h"
#include "EnquiryDefinitionQuarnModel.h"
#include "EnquiryResultQuarnModel.h"
#include "ExtendedAMRQuarnModel.h"
#include "ExtendedDataQuarnModel.h"
#include "MeterChangeQuarnModel.h"
#include "MeterSubscriberQuarnModel.h"
#include "StrConv.h"
#include "iFileStream.h"

#include "ModelHarness.h"
#include "TestRegistry.h"

namespace {
// Outcome of one round trip: the errors found while parsing, the errors from the mandatory check,
// and the line the model built back.
struct Result {
    QE::FieldErrors parse;
    QE::FieldErrors mandatory;
    QuarnLine::quarnLine_t rebuilt;
};

// The model is built from the line once, and that single instance supplies both error lists and
// then the rebuilt line.
template <class M> Result roundTrip(const QuarnLine::quarnLine_t& line) {
    M model(line);
    Result r;
    r.parse = model.getParseErrors();
    r.mandatory = model.getMandatoryErrors();
    r.rebuilt = model.toQuarnLine();
    return r;
}

// Digits '1' to '6' each pick their own model. Any other first character goes to the extended data
// model, which is how the type 7 line in the data files is handled.
Result roundTripByType(const QuarnLine::quarnLine_t& line) {
    switch (line.line[0]) {
    case L'1':
        return roundTrip<MeterSubscriberQuarnModel>(line);
    case L'2':
        return roundTrip<AMRQuarnModel>(line);
    case L'3':
        return roundTrip<MeterChangeQuarnModel>(line);
    case L'4':
        return roundTrip<ExtendedAMRQuarnModel>(line);
    case L'5':
        return roundTrip<EnquiryDefinitionQuarnModel>(line);
    case L'6':
        return roundTrip<EnquiryResultQuarnModel>(line);
    default:
        return roundTrip<ExtendedDataQuarnModel>(line);
    }
}
} // namespace

// Lines of every model kind as the reader hands them over (8-bit text and
// UTF-16LE, accented texts included) come back from their model unchanged.
class ModelFilesTest : public QObject {
    Q_OBJECT

private slots:
    // Each row names a file under TS_TEST_DATA_DIR/quarnstream and the encoding constant the
    // reader is opened with.
    void roundTripFromFile_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("encoding");
        QTest::newRow("ANSI") << "models_ansi.txt" << StrConv::ENCODING_ANSI;
        QTest::newRow("UTF-16LE") << "models_utf16le.txt" << StrConv::ENCODING_UTF16LE;
    }
    void roundTripFromFile() {
        QFETCH(QString, file);
        QFETCH(int, encoding);
        // The path becomes local 8-bit bytes because open takes a plain char pointer.
        const QByteArray path = (QString(TS_TEST_DATA_DIR) + "/quarnstream/" + file).toLocal8Bit();
        iFileStream in;
        in.open(path.constData(), encoding);
        // Checks that the reader reports the encoding it was asked for before any line is trusted.
        QCOMPARE(in.getEncoding(), encoding);
        QString types;
        // Sixteen is only an upper bound. A read whose first character is zero means there are no
        // more lines and ends the loop.
        for (int n = 0; n < 16; ++n) {
            QuarnLine::quarnLine_t read;
            in.getline(QuarnLine::LENGTH, read);
            if (read.line[0] == L'\0')
                break;
            // Keeps each type digit in order, so the final compare against "1234567" proves that
            // each of the seven kinds was read exactly once and in sequence.
            types.append(QChar(static_cast<ushort>(read.line[0])));
            // The reader leaves zero where the line feed was; a built line ends in CR LF.
            read.line[513] = L'\n';
            // Captures whatever the models print during the round trip so it does not reach the
            // test output.
            qtest::ConsoleCapture quiet;
            const Result r = roundTripByType(read);
            // describe turns an error list into text, so an empty list compares equal to an empty
            // string.
            QCOMPARE(harness::describe(r.parse), QString());
            QCOMPARE(harness::describe(r.mandatory), QString());
            // On a mismatch the message names the line's type digit and the first place where the
            // rebuilt and read lines differ.
            QVERIFY2(r.rebuilt == read,
                     qPrintable(QString(types.right(1)) + ": " + harness::firstDifference(r.rebuilt, read)));
        }
        QCOMPARE(types, QString("1234567"));
    }

    // The first line of the 8-bit file is the type 1 line, so it is parsed straight into the
    // subscriber model.
    void accentedTextsSurvive() {
        const QByteArray path = (QString(TS_TEST_DATA_DIR) + "/quarnstream/models_ansi.txt").toLocal8Bit();
        iFileStream in;
        in.open(path.constData(), StrConv::ENCODING_ANSI);
        QuarnLine::quarnLine_t read;
        in.getline(QuarnLine::LENGTH, read);
        MeterSubscriberQuarnModel model(read);
        // The expected text is built from UTF-8 source, so the compare is on decoded characters,
        // not on the file's bytes.
        QCOMPARE(harness::toQ(model.getSubscriberInformation()), QString::fromUtf8("Abonné DUPONT, 3 rue des Prés"));
        QCOMPARE(harness::toQ(model.getMeterMessage()), QString::fromUtf8("Relevé OK"));
    }
};

TS_TEST(ModelFilesTest)
#include "tst_models_files.moc"
