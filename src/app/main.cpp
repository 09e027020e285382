#include "app/ApplicationMain.h"
#include "localmodel/LocalRecognizerFactory.h"
#include "platform/linux/LibcurlHttpClient.h"
#include "platform/linux/XdgAppDirectories.h"

#include <memory>

int main(int argc, char** argv) {
    return quonvera::runApplication(argc, argv, [] {
        return quonvera::makeLocalRecognizerFactory(quonvera::xdgAppDirectories(),
                                                    std::make_shared<quonvera::LibcurlHttpClient>());
    });
}
