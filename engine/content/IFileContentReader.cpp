/*
 * Default answers for readers that override neither compressed writing nor the raw encrypted form:
 * both report failure and use no argument.
 */
#include "engine/content/IFileContentReader.h"

#include "engine/writer/RecoverResult.h"

int IFileContentReader::WriteCompressed(IContentTarget&, const IDataRunList&, std::int64_t) const {
    return kRecoverFailed;
}

int IFileContentReader::KeepEncryptedRaw(const writer::OutputFile&, std::int64_t, writer::OutputFile&,
                                         const std::string&, const std::function<bool()>&) const {
    return kRecoverFailed;
}
