// Every message box and question the program shows goes through here, so that tests answer
// them and a run without a display prints them.
#pragma once

#include <string>

namespace quillmar {

enum class MessageIcon { Information, Warning, Question };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A box with an OK button; waits for the user.
    virtual void Message(MessageIcon icon, const std::string& title, const std::string& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool Ask(const std::string& title, const std::string& text) = 0;
    // The folder picker with `initial` preselected; "" when cancelled.
    virtual std::string BrowseForFolder(const std::string& title, const std::string& initial) = 0;
    // The open-file picker (existing files only); "" when cancelled.
    virtual std::string BrowseForFile(const std::string& filter, const std::string& title,
                                      const std::string& initial) = 0;
};

}  // namespace quillmar
