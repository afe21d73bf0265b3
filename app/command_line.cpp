/*
 * Parses the arguments with QCommandLineParser, whose process() itself refuses an unknown option;
 * help and version are looked at after it, help first, so the positional arguments are returned as
 * picture names only when neither was asked for.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include "app/texts.h"

QStringList pictures_from_command_line(const QCoreApplication& application) {
    // Set before any parsing, because showVersion() prints the application's version as it stands
    // then.
    QCoreApplication::setApplicationVersion(QStringLiteral(VESKARO_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(texts::command_line_description);
    parser.addPositionalArgument(texts::command_line_picture, texts::command_line_picture_help,
                                 texts::command_line_picture_syntax);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  texts::command_line_help);
    const QCommandLineOption version(QStringLiteral("version"), texts::command_line_version);
    parser.addOption(help);
    parser.addOption(version);
    parser.process(application);  // an unknown option ends the program here
    if (parser.isSet(help)) parser.showHelp();
    if (parser.isSet(version)) parser.showVersion();
    return parser.positionalArguments();
}
