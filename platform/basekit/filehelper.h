#pragma once

#include <string>

namespace utils {

/**
 * Whole-file reading and writing. Paths are UTF-8. Thread-safe (each call
 * works on its own file handle).
 */
class FileHelper
{
public:
    /**
     * Reads the whole file into `content`. Returns false, with `content`
     * emptied and a debug line logged, when the file is missing, is a folder
     * or cannot be read.
     */
    static bool open(const std::string& path, std::string& content);

    /**
     * Replaces the file with `content`, creating it. The bytes go to a
     * temporary file beside it that takes the file's place only once it is
     * complete, so a failed write (full disk, missing folder, no permission)
     * leaves the old file unchanged; it then returns false and logs an error.
     * Missing parent folders are not created.
     */
    static bool write(const std::string& path, const std::string& content);
};

} // namespace utils
