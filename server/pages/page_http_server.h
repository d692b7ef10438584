#pragma once

#include <httplib.h>

#include <QString>

// The page service's HTTP server: the library's, with each connection served by a loop of our own, so
// that a handler knows the socket its request came on (to notice a caller that hung up while its work
// runs) and memory a large request took goes back to the system once the request is gone. It listens
// either on a TCP port (the library's bind_to_port) or on a Unix socket, the door's way in.
class PageHttpServer : public httplib::Server {
public:
    // Listens on a Unix socket at path (any socket a service left there is replaced), which the service's
    // account and its group may reach; listen_after_bind() then serves it. False with *error set when it
    // cannot, or when another service listens there.
    bool bindSocketFile(const QString& path, int backlog, QString* error);

    // The socket of the request the calling thread serves; -1 outside a handler.
    static int CurrentSocket();
    // Whether that request came on a Unix socket (the door's) rather than a TCP port.
    static bool CurrentFromSocketFile();
    // Asks that the memory the request just served took be given back once it is gone (a large body).
    static void TrimAfterRequest();

private:
    bool process_and_close_socket(socket_t sock) override;

    bool socketFile_ = false;
};
