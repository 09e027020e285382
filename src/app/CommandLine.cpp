/*
 * Reads the command line in two passes over one shared description of its options. The first pass
 * runs under a throwaway QCoreApplication before the QApplication exists, only to answer help and
 * version and exit. The second pass is strict and runs once the QApplication has taken out Qt's
 * own options.
 */
#include "app/CommandLine.h"

#include "platform/ApplicationIdentity.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QuonveraVersion.h>
#include <string>

namespace quonvera {
namespace {

// Shared by describe, which registers it, and readLaunchOptions, which asks whether it was given.
const QCommandLineOption kBackground(QStringLiteral("background"),
                                     QStringLiteral("Start without showing a window (used when starting at login)."));

void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Hold-to-talk dictation: hold the hotkey, speak, let go, and the words are typed where the "
                       "text cursor is."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(kBackground);
}

void nameApplication() {
    QCoreApplication::setApplicationName(kApplicationName);
    QCoreApplication::setApplicationVersion(versionText());
}

}  // namespace

// Built on the first call and kept in a static, so the returned pointer stays valid until the
// process ends.
const char* versionText() {
    static const std::string text = std::string(kVersion) + " (" + kBuildNumber + ")";
    return text.c_str();
}

void answerInformationOptions(int argc, char** argv) {
    // This temporary application is destroyed on return, before runApplication makes the
    // QApplication.
    QCoreApplication application(argc, argv);
    nameApplication();
    QCommandLineParser parser;
    describe(parser);
    // Unknown options (Qt's own among them) are judged later, by readLaunchOptions.
    parser.parse(QCoreApplication::arguments());
    // showHelp(0) exits with status 0; showVersion also ends the process, so neither returns here.
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
}

LaunchOptions readLaunchOptions() {
    nameApplication();
    QCommandLineParser parser;
    describe(parser);
    // process, unlike parse, reports an unknown option and exits.
    parser.process(QCoreApplication::arguments());
    return LaunchOptions{.background = parser.isSet(kBackground)};
}

}  // namespace quonvera
