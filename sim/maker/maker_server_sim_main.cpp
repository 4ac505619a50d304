// The maker's web server simulator, started by hand:
//
//   ts_maker_server_sim --pki /tmp/maker-pki --port 8443 --write-deployment build/bin/deployment.ini
//
// makes a test authority and a server certificate for 127.0.0.1 in the PKI
// folder (unless they are there already), writes a deployment settings file
// that points the program at this server, trusts the authority and holds fresh
// random signing values, then serves until interrupted, checking the signing
// header against those values. See --help for the fault modes.

#include "maker/MakerServerSimulator.h"
#include "pki/OpensslPki.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <cstdio>

namespace {
// Prints the message with the program's prefix and returns 2, the exit status used for every setup
// failure.
int fail(const QString& text) {
    std::fprintf(stderr, "ts_maker_server_sim: %s\n", qPrintable(text));
    return 2;
}

// Draws `bytes` random bytes from the system generator and encodes them as URL-safe Base64 without
// padding: 15 bytes give 20 characters, and 330 bytes give 440.
QByteArray randomText(int bytes) {
    QByteArray raw(bytes, '\0');
    for (char& c : raw)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Simulator of the maker's web server (HTTPS on a loopback address).");
    parser.addHelpOption();
    parser.addOption({"pki", "Folder of ca.pem/ca.key and server.pem/server.key; made when missing.", "folder"});
    parser.addOption({"address", "Loopback address to listen on (default 127.0.0.1).", "address", "127.0.0.1"});
    parser.addOption({"port", "Port to listen on (default 8443).", "port", "8443"});
    parser.addOption(
        {"write-deployment", "Write a deployment settings file for this server with fresh signing values.", "file"});
    parser.addOption({"signing-key", "Signing key to check the header against (instead of fresh values).", "key"});
    parser.addOption({"signing-text", "Signing text to check the header against.", "text"});
    parser.addOption({"configuration", "JSON file handed out as the synchro configuration.", "file"});
    parser.addOption({"catalogue", "JSON file handed out as the update catalogue.", "file"});
    parser.addOption({"files", "Folder whose files are served below the update files' root.", "folder"});
    parser.addOption({"self-update-package",
                      "Zip file offered to the updater as a newer version (default: the updater is up to date).",
                      "file"});
    parser.addOption({"mode", "normal | silent | http-error | empty | malformed", "mode", "normal"});
    parser.addOption({"status", "Status of --mode http-error (default 500).", "status", "500"});
    parser.addOption({"body", "Body of --mode http-error.", "text", "Internal Server Error"});
    parser.addOption({"redirect-configuration",
                      "Answer the configuration request with this redirect status (e.g. 307) to another path of "
                      "this server, which answers it.",
                      "status"});
    parser.process(app);

    if (!parser.isSet("pki"))
        return fail("--pki is required");
    const QString address = parser.value("address");
    // Only the text prefix is checked, so any 127.x.y.z address passes.
    if (!address.startsWith("127."))
        return fail("the simulator listens on 127.0.0.x only");

    OpensslPki pki(parser.value("pki"));
    QString error;
    // The authority and server certificate are created only when the server certificate is
    // missing. An existing one is reused whatever address it names.
    if (!QFile::exists(pki.certificatePath("server"))) {
        if (!pki.makeAuthority("ca", &error) ||
            !pki.makeCertificate("ca", "server", {address, "localhost"}, OpensslPki::Server, &error))
            return fail(error);
    }

    MakerServerSimulator server;
    server.setEcho(true);
    if (!server.setIdentity(pki.certificatePath("server"), pki.keyPath("server"), &error))
        return fail(error);
    // A port that does not parse reads as 0, which lets the system choose a port.
    if (!server.start(QHostAddress(address), static_cast<quint16>(parser.value("port").toUInt())))
        return fail("cannot listen on " + address + ":" + parser.value("port") + ": " + server.errorString());

    // Fresh random values are drawn only when a deployment file is being written and the matching
    // option was not given; otherwise the option values are used as given.
    QByteArray key = parser.value("signing-key").toUtf8();
    QByteArray text = parser.value("signing-text").toUtf8();
    if (parser.isSet("write-deployment")) {
        if (key.isEmpty())
            key = randomText(15);
        if (text.isEmpty())
            text = randomText(330);
        QFile file(parser.value("write-deployment"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail("cannot write " + file.fileName());
        // The file holds the signing values, so only its owner may read or write it.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // Every URL is built from the listening address and port, so the file points at this
        // running server. files_url is the root of the update files.
        const QByteArray url = server.url(MakerServerSimulator::kConfigurationPath).toEncoded();
        const QByteArray selfUpdateUrl = server.url(MakerServerSimulator::kSelfUpdatePath).toEncoded();
        file.write("; Written by ts_maker_server_sim for a local test run.\n[signing]\nkey = " + key + "\ntext = " +
                   text + "\n\n[maker]\nconfiguration_url = " + url + "\nself_update_url = " + selfUpdateUrl +
                   "\ncatalogue_url = " + server.url(MakerServerSimulator::kCataloguePath).toEncoded() +
                   "\nfiles_url = " + server.url(MakerServerSimulator::kFilesPath).toEncoded() +
                   "\n\n[tls]\nextra_ca_file = " + pki.certificatePath("ca").toUtf8() + "\n");
        file.close();
    }
    // The header is checked only when both the key and the text are known; otherwise every signed
    // path accepts any X-Authorization. The expected value is the hex HMAC-SHA256 of the text
    // under the key. The configuration path wants "Bearer " with lower-case digits, the updater
    // wants "bearer " with upper-case digits, and the catalogue wants "bearer " with lower-case
    // digits.
    if (!key.isEmpty() && !text.isEmpty()) {
        const QByteArray digits = QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha256).toHex();
        server.setExpectedAuthorization("Bearer " + digits);
        server.setExpectedUpdaterAuthorization("bearer " + digits.toUpper());
        server.setExpectedCatalogueAuthorization("bearer " + digits);
    }
    if (parser.isSet("self-update-package")) {
        QFile file(parser.value("self-update-package"));
        if (!file.open(QIODevice::ReadOnly))
            return fail("cannot read " + file.fileName());
        // For "pkg.zip", the package is served at "/update/packages/pkg.zip", and the updater is
        // told "update/packages/pkg.zip" without the leading slash.
        const QByteArray path = "update/packages/" + QFileInfo(file.fileName()).fileName().toUtf8();
        server.servePackage("/" + path, file.readAll());
        server.setSelfUpdateAnswer(path);
    }

    if (parser.isSet("configuration")) {
        QFile file(parser.value("configuration"));
        if (!file.open(QIODevice::ReadOnly))
            return fail("cannot read " + file.fileName());
        server.setConfigurationDocument(file.readAll());
    }
    if (parser.isSet("catalogue")) {
        QFile file(parser.value("catalogue"));
        if (!file.open(QIODevice::ReadOnly))
            return fail("cannot read " + file.fileName());
        server.setCatalogueDocument(file.readAll());
    }
    // Any path below the update files' root is looked up in this folder.
    if (parser.isSet("files"))
        server.serveFolder(parser.value("files"));
    // Any value other than the four fault names and "normal" ends the program with status 2, even
    // though the server is already listening by then.
    const QString mode = parser.value("mode");
    if (mode == "silent")
        server.setMode(MakerServerSimulator::Mode::Silent);
    else if (mode == "http-error") {
        server.setMode(MakerServerSimulator::Mode::HttpError);
        // A status that does not parse becomes 0, which goes out as "HTTP/1.1 0 Status".
        server.setHttpError(parser.value("status").toInt(), parser.value("body").toUtf8());
    } else if (mode == "empty")
        server.setMode(MakerServerSimulator::Mode::EmptyBody);
    else if (mode == "malformed")
        server.setMode(MakerServerSimulator::Mode::MalformedBody);
    else if (mode != "normal")
        return fail("unknown mode " + mode);
    // A value that does not parse reads as 0, which leaves the configuration path without a
    // redirect.
    if (parser.isSet("redirect-configuration"))
        server.redirectConfiguration(parser.value("redirect-configuration").toInt());

    std::fprintf(stderr, "maker-sim: serving %s\n",
                 qPrintable(server.url(MakerServerSimulator::kConfigurationPath).toString()));
    return app.exec();
}
