// The login window's skinned message box: an information message with one OK button in the
// login skin. Like the other boxes it goes through a seam that tests replace.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vantorel {

// The caption the skin gives information messages.
inline const QString kSkinnedInformationCaption = QStringLiteral("信息");

using SkinnedMessageShower = std::function<void(QWidget* owner, const QString& text)>;
void show_skinned_message(QWidget* owner, const QString& text);
// Replaces the shower; an empty function puts the skinned box back. Returns the one in place.
SkinnedMessageShower set_show_skinned_message(SkinnedMessageShower shower);

}  // namespace vantorel
