/*
 * Builds a multipart body whose file, model and prompt parts are separated by the given boundary,
 * with the audio placed unchanged in the file part.
 */
#include "support/ServiceTest.h"

namespace quonvera::service::test {

std::string applicationForm(const std::string& audio, const std::string& boundary) {
    return "--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
           "Content-Type: audio/wav\r\n\r\n" +
           audio + "\r\n--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\ngpt-4o-transcribe\r\n--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\n"
           "Transcribe accurately with proper punctuation and capitalization.\r\n--" + boundary + "--\r\n";
}

}  // namespace quonvera::service::test
