#pragma once

// Every text the program shows, in both of its languages: the window's, its pages', the tool's
// and the causes the core names. A translator edits one file (Catalogue.cpp); each user picks
// its texts with `In(language)`. Data that carries its own names in both languages (the
// settings the printer offers, the memory switches) stays in its own tables.

#include "platform/text/Language.h"

#include <array>

namespace zelmor::text {

// One table of texts in each language.
template <typename Texts>
struct Translated {
    Texts japanese;
    Texts english;

    [[nodiscard]] constexpr const Texts& In(Language language) const {
        return language == Language::Japanese ? japanese : english;
    }
};

struct OpenCauseTexts {
    const char* noDevice;
    const char* busy;
    const char* permissionDenied; // followed by the hint in brackets
    const char* open;
    const char* close;
    const char* openIn;    // %s: the holders, each as `holder`
    const char* lockedBy;  // %1: the holder, %2: the lock file
    const char* lockedAt;  // %s: the lock file, which names no running program
    const char* holder;    // %1: the program's name, %2: its process number
    const char* between;   // between two holders
    const char* joinGroup; // %s: the group
    const char* onlyRoot;
    const char* ownerOnly; // %s: the user that owns the device
    const char* notSerial;
    const char* lineSettings;
    const char* winIoMissing;
    const char* notClaimable;
    const char* noParallel;
    const char* notParallel;
    const char* tooManyFiles;
    const char* notAPortName;
    const char* serialNotOpened;
};
extern const Translated<OpenCauseTexts> kOpenCauseTexts;

struct ExchangeTexts {
    const char* received;     // %1 how many arrived, %2 how many there are
    const char* receiveFirst; // %1 the settings, one a line
};
extern const Translated<ExchangeTexts> kExchangeTexts;

struct CompareTexts {
    const char* caption;
    const char* count; // %1: how many settings differ
    const char* columns[4];
    const char* take;
    const char* close;
};
extern const Translated<CompareTexts> kCompareTexts;

struct PortMappingTexts {
    const char* caption;
    const char* heading;
    const char* defaultRow; // %1: the default device
    const char* ok;
    const char* cancel;
};
extern const Translated<PortMappingTexts> kPortMappingTexts;

struct ConnectTexts {
    const char* caption;
    const char* port;
    const char* baudRate;
    const char* dataLength;
    const char* parity;
    const char* stopBit;
    const char* flowControl;
    const char* ok;
    const char* cancel;
    const char* serial;
    const char* parallel;
    const char* parityRows[3];
    const char* flowRows[3];
    const char* lptRows[3];
    const char* devices;
    const char* noDevice; // %1: the device path the port maps to
    const char* search;
    const char* stopSearch;
    const char* searching; // %1: the try that just ended
    const char* found;     // %1: port and line settings
    const char* notFound;
    const char* stopped;
    const char* outcomes[6]; // by link::TryOutcome
    const char* noPort;      // %1: port, %2: cause
};
extern const Translated<ConnectTexts> kConnectTexts;

struct FileMenuTexts {
    const char* fileMenu;
    const char* saveAs;
    const char* load;
    const char* compare;
    const char* quit;
    const char* helpMenu;
    const char* filter;
    const char* defaultName;
    const char* cannotSave;    // then the path and the cause
    const char* refused;       // then the bad lines
    const char* lineRefusal;   // %1 line, %2 why, %3 the line's text
    const char* changed;       // %1: how many settings changed
    const char* unsentClose;   // the close question
    const char* unsentReceive; // the question before a Receive replaces them
};
extern const Translated<FileMenuTexts> kFileMenuTexts;

struct MainTexts {
    const char* cannotConnect;
    const char* busy;
    const char* cannotOpenFile;
    const char* imageEmpty;
    const char* cannotSendRequest;
    const char* sendError;
    const char* sendFinished;
    const char* sendStopped;
    const char* cannotReceiveRequest;
    const char* receiveError;
    const char* receiveFinished;
    const char* noChange;
    const char* continueQuestion;
    const char* tabFirmware;
    const char* tabCustomize;
    const char* setupButton;
    const char* closeWhileRunning;
    const char* notSaved; // followed by the path and the cause
    // The causes a failure box adds to its text.
    const char* printerSilent;
    const char* lineFailed;
    const char* lineTooLong;
    const char* printerCancelled;
    const char* notSendable;
    const char* abandoned;
    const char* refusals;  // %1: how often the printer refused a block during the load
    const char* connected; // %1: the port and its device
    const char* notConnected;
    const char* receiving; // %1: settings received so far
};
extern const Translated<MainTexts> kMainTexts;

struct SettingsFileTexts {
    const char* notNumberValue;
    const char* conflict; // %d: the earlier line
    const char* notASetting;
    const char* notOffered;
    const char* outsideLimits; // %s: "lower..upper"
    const char* notInList;
    const char* takesCodes; // %n: the setting's name, %c: its codes
    const char* moreLines;  // %zu: how many
    const char* notReceived;
};
extern const Translated<SettingsFileTexts> kSettingsFileTexts;

struct UploadTexts {
    const char* frame;
    const char* pathLabel;
    const char* statusLabel;
    const char* browse;
    const char* send;
    const char* stop;
    const char* refusals;  // printf form: how often the printer refused the current block
    const char* silence;   // %d: seconds the printer has said nothing
    const char* newLoadIn; // %d: seconds until the printer takes a new load
    const char* separator;
};
extern const Translated<UploadTexts> kUploadTexts;

struct MaintenanceTexts {
    std::array<const char*, 6> categories; // by SettingsCategory (kCategoryCount)
    std::array<const char*, 3> buttons;    // 2001, 2002, 2003
    const char* notReceived;      // a list or field whose value the printer has not reported
    const char* unknownByte;      // the value label of such a memory switch
    const char* limits;           // a field's tooltip: %1 lower, %2 upper
    const char* pulledIntoLimits; // %1 reached, %2 lower, %3 upper, %4 what goes out
};
extern const Translated<MaintenanceTexts> kMaintenanceTexts;

// The causes of a failed file operation that have no system error number, and the steps named
// in front of the path (each with %s for it).
struct FileCauseTexts {
    const char* notRegular;
    const char* tooLarge;
    const char* sameAsInput;
    const char* interrupted;
    const char* partialRecord;
    const char* emptyName;
    const char* noSettingsFolder;
    const char* read;
    const char* replace;
    const char* createIn;
    const char* makeFolder;
    const char* write;
};
extern const Translated<FileCauseTexts> kFileCauseTexts;

// A value the printer reports that none of a setting's rows names; then the number.
struct OfferedTexts {
    const char* unknownValue;
};
extern const Translated<OfferedTexts> kOfferedTexts;

// The command-line tool's texts in one language. Where the window has a text for the same
// outcome, the tool uses the window's; the causes name what the window only keeps for its
// trace.
struct CliTexts {
    Language language;             // for the texts shared with the window
    const char* cannotConnect;     // the window's connection failure
    const char* printerSilent;     // cause: no answer in time
    const char* printerCancelled;  // cause: the printer ended the transfer
    const char* lineFailed;        // cause: the device failed while in use
    const char* interrupted;       // the user pressed Ctrl-C
    const char* sendFinished;      // the window's end of a send
    const char* sendError;         // the window's failed send
    const char* receiveFinished;   // the window's end of a reception
    const char* receiveError;      // the window's failed reception
    const char* cannotReceive;     // the window's refused reception request
    const char* noChange;          // the window's "nothing to send"
    const char* lineTooLong;       // cause: 256 bytes without a line end
    const char* cannotOpenFile;    // the window's text for a file that cannot be opened
    const char* imageEmpty;        // a firmware image without a byte
    const char* nothingSent;       // settings file refused: nothing was sent
    const char* cannotSendRequest; // the window's refused send request
    const char* sendStopped;       // the window's ended firmware load
    const char* blockRefused;      // cause: %s is how often the printer refused one block
    // ROM tools: the conversion and checksum pages' texts ("%s" is the path or the cause).
    const char* sourceUnreadable;
    const char* checksumWrong;
    const char* wrongFormat;
    const char* addressRange;    // detail of wrongFormat: a byte beyond 0xFFFFFFFF
    const char* overlappingData; // detail of wrongFormat: a record would erase earlier data
    const char* outputUnavailable;
    const char* writeError;
    const char* converted; // %s: the count of records
    const char* rangeReversed;
    const char* checkFileUnreadable;
    const char* sumFileUnavailable;
    const char* storeAddressOutOfRange;
    const char* sumWritten;
    const char* checksumLabel;
    const char* sumValueLabel;
    const char* noPort;         // no -p and no port in the settings file
    const char* cannotWrite;    // an output file cannot be written
    const char* present;        // ports: the device opens
    const char* otherDevices;   // ports: heading of the devices no name maps to
    const char* noOtherDevices; // ports: none found
};
extern const Translated<CliTexts> kCliTexts;

// The tool's search for the printer's line settings. The JSON keeps the outcomes' own names;
// these are the words a person reads.
struct FindTexts {
    const char* doesNotOpen; // a port of the search that does not open; then the cause
    // A try's outcome, one for each of link::TryOutcome.
    const char* found;
    const char* silent;
    const char* noise;
    const char* notHeld;
    const char* noPort;
    const char* cancelled;
    const char* noiseDetail;        // %s: how many bytes came back that were no settings answer
    const char* dropped;            // %s: the setting the device took and dropped ("data bits 7")
    const char* cannotSet;          // %s: the setting the port cannot set ("parity")
    const char* notASetting;        // a value outside the port's tables
    const char* nothingAnswered;    // %s: the ports searched
    const char* foundPrinter;       // %s: the port and the line settings found
    const char* notAPortName;       // --save: %s is the device that was searched by its path
    const char* settingsUnreadable; // --save: %s is the settings file
    const char* cannotWriteKey;     // --save: %s is the key
    const char* alreadyHeld;        // %s: the settings file
    const char* saved;              // %s: the settings file; then the keys that changed
};
extern const Translated<FindTexts> kFindTexts;

} // namespace zelmor::text
