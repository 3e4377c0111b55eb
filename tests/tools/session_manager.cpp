// A session manager for the program tests: it speaks XSMP (the X session
// management protocol that desktops use) to the one program that connects,
// and takes its orders line by line from a named pipe:
//   checkpoint  the state is saved and the session goes on
//   cancelled   a log-out: the state is saved, then the log-out is cancelled
//   shutdown    a log-out: the state is saved, then the program is told to end
// Arguments: a file to write the address into (for SESSION_MANAGER), the
// pipe. What happens is logged line by line on the standard output.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Stays null until the program has opened XSMP in NewClient; Order refuses to act before that.
SmsConn gClient = nullptr;
// Set as soon as the ICE connection is accepted, which is before gClient: the main loop must
// already watch this connection for the messages that lead to NewClient.
IceConn gClientIce = nullptr;
// What SaveYourselfDone sends once the program has saved. Order sets it and SaveYourselfDone puts
// it back to Nothing.
enum class TAfterSave { Nothing, Die, Cancel } gAfterSave = TAfterSave::Nothing;

void Log(const char* what) {
    std::printf("%s\n", what);
    // Without the flush, a reader on a pipe or file would see the lines late, as standard output
    // is then buffered in blocks and the main loop never ends.
    std::fflush(stdout);
}

// Used at two levels: for the XSMP set-up through SmsInitialize and for each listening ICE socket
// in main.
Bool AnyHost(char*) { return True; }

Status RegisterClient(SmsConn c, SmPointer, char*) {
    char* id = SmsGenerateClientID(c);
    // The library can fail to make an ID, and the reply still needs one.
    if (!id) id = strdup("1vorlunetest");
    SmsRegisterClientReply(c, id);
    Log("registered");
    return 1;
}
// Granted at once, with no queue, since just one program is served.
void InteractRequest(SmsConn c, SmPointer, int) { SmsInteract(c); }
void InteractDone(SmsConn, SmPointer, Bool) {}
// Does nothing, so a save starts only from an order on the pipe.
void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void SaveYourselfPhase2Request(SmsConn c, SmPointer) { SmsSaveYourselfPhase2(c); }
void SaveYourselfDone(SmsConn c, SmPointer, Bool) {
    Log("saved");
    if (gAfterSave == TAfterSave::Die) {
        SmsDie(c);
        Log("die");
    } else if (gAfterSave == TAfterSave::Cancel) {
        SmsShutdownCancelled(c);
        Log("log-out cancelled");
    }
    // Reset so that a later checkpoint, which doesn't set it, can't end or cancel anything.
    gAfterSave = TAfterSave::Nothing;
}
// Clearing both globals stops the main loop from watching the connection and makes Order answer
// "no client".
void CloseConnection(SmsConn c, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    SmsCleanUp(c);
    gClient = nullptr;
    gClientIce = nullptr;
    Log("closed");
}
// The callback owns what it is given: each property is freed first, then the array that holds
// them.
void SetProperties(SmsConn, SmPointer, int count, SmProp** props) {
    for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
    std::free(props);
}
void DeleteProperties(SmsConn, SmPointer, int, char**) {}
// SetProperties keeps nothing, so the answer is an empty list.
void GetProperties(SmsConn c, SmPointer) { SmsReturnProperties(c, 0, nullptr); }

// Runs inside IceProcessMessages when the program opens XSMP. Each callback filled in below needs
// its bit in the mask; returning 1 accepts the program.
Status NewClient(SmsConn c, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**) {
    gClient = c;
    gClientIce = SmsGetIceConnection(c);
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    cb->register_client.callback = RegisterClient;
    cb->interact_request.callback = InteractRequest;
    cb->interact_done.callback = InteractDone;
    cb->save_yourself_request.callback = SaveYourselfRequest;
    cb->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    cb->save_yourself_done.callback = SaveYourselfDone;
    cb->close_connection.callback = CloseConnection;
    cb->set_properties.callback = SetProperties;
    cb->delete_properties.callback = DeleteProperties;
    cb->get_properties.callback = GetProperties;
    return 1;
}

// Compares only the start of the line, so the newline needs no stripping: "shutdown\n" matches on
// its first 8 characters.
void Order(const char* line) {
    if (!gClient) {
        Log("no client");
        return;
    }
    // both kinds of saving: the program's own files, and what restarts it
    if (std::strncmp(line, "checkpoint", 10) == 0) {
        SmsSaveYourself(gClient, SmSaveBoth, False, SmInteractStyleNone, False);
    } else if (std::strncmp(line, "cancelled", 9) == 0) {
        // The program gets the same request here as for a shutdown; only gAfterSave makes the two
        // differ, once SaveYourselfDone runs.
        gAfterSave = TAfterSave::Cancel;
        SmsSaveYourself(gClient, SmSaveBoth, True, SmInteractStyleAny, False);
    } else if (std::strncmp(line, "shutdown", 8) == 0) {
        gAfterSave = TAfterSave::Die;
        SmsSaveYourself(gClient, SmSaveBoth, True, SmInteractStyleAny, False);
    } else {
        Log("unknown order");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ADDRESS-FILE ORDER-PIPE\n", argv[0]);
        return 2;
    }
    char error[256];
    if (!SmsInitialize("vorlune-test", "1", NewClient, nullptr, AnyHost, sizeof error, error)) {
        std::fprintf(stderr, "%s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listening = nullptr;
    if (!IceListenForConnections(&count, &listening, sizeof error, error)) {
        std::fprintf(stderr, "%s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i) IceSetHostBasedAuthProc(listening[i], AnyHost);
    std::FILE* address = std::fopen(argv[1], "w");
    if (!address) return 1;
    // Written after the sockets listen, so whoever reads the address can already connect.
    std::fprintf(address, "%s\n", IceComposeNetworkIdList(count, listening));
    std::fclose(address);
    // The pipe must exist beforehand, as nothing here creates it.
    const int orders = ::open(argv[2], O_RDWR | O_NONBLOCK);  // read-write: it never sees an end
    if (orders < 0) return 1;
    for (;;) {
        // Built anew in each round, because select overwrites the set with the descriptors that
        // are ready.
        fd_set readable;
        FD_ZERO(&readable);
        int highest = orders;
        FD_SET(orders, &readable);
        for (int i = 0; i < count; ++i) {
            const int fd = IceGetListenConnectionNumber(listening[i]);
            FD_SET(fd, &readable);
            if (fd > highest) highest = fd;
        }
        if (gClientIce) {
            const int fd = IceConnectionNumber(gClientIce);
            FD_SET(fd, &readable);
            if (fd > highest) highest = fd;
        }
        // After a failure the set can't be relied on, so the round starts again.
        if (::select(highest + 1, &readable, nullptr, nullptr, nullptr) < 0) continue;
        for (int i = 0; i < count; ++i) {
            if (!FD_ISSET(IceGetListenConnectionNumber(listening[i]), &readable)) continue;
            IceAcceptStatus accepted;
            IceConn connection = IceAcceptConnection(listening[i], &accepted);
            if (!connection) continue;
            IceConnectStatus status;
            // The handshake takes several messages; they are processed here until the connection
            // is accepted or has failed.
            while ((status = IceConnectionStatus(connection)) == IceConnectPending) {
                IceProcessMessages(connection, nullptr, nullptr);
            }
            if (status == IceConnectAccepted) {
                gClientIce = connection;
            } else {
                IceCloseConnection(connection);
            }
        }
        if (gClientIce && FD_ISSET(IceConnectionNumber(gClientIce), &readable)) {
            if (IceProcessMessages(gClientIce, nullptr, nullptr) == IceProcessMessagesIOError) {
                gClient = nullptr;
                gClientIce = nullptr;
                Log("connection lost");
            }
        }
        if (FD_ISSET(orders, &readable)) {
            char line[64];
            // One read counts as one order, of at most 63 bytes, which leaves room for the closing
            // null.
            const ssize_t n = ::read(orders, line, sizeof line - 1);
            if (n <= 0) continue;
            line[n] = '\0';
            Order(line);
        }
    }
}
