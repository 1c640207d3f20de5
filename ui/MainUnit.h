#pragma once

#include <QWidget>

#include "core/BatchRename.h"
#include "ui/Controls.h"
#include "ui/TImage.h"
#include "ui/TListView.h"
#include "ui/TMemo.h"
#include "ui/TOpenPictureDialog.h"
#include "ui/TRxSpinEdit.h"

class QLabel;

namespace quorbel {

// The main window: the photo list, its buttons, the name and numbering fields, the log box and
// the preview.
class TMainForm : public QWidget, private RenameHost {
    Q_OBJECT
public:
    TMainForm();
    ~TMainForm() override;

    TPanel* Panel1;
    TBitBtn* OpenBtn;
    TPanel* Panel2;
    TPanel* Panel3;
    TPanel* Panel4;
    TListView* ListView1;
    TBitBtn* ClearListBtn;
    TBitBtn* MoveUpBtn;
    TBitBtn* MoveDownBtn;
    TBitBtn* RemoveBtn;
    TOpenPictureDialog* OpenDialog1;
    TImage* Image1;
    TCheckBox* VorschauCheck;
    QLabel* Label1;
    TEdit* NameEd;
    QLabel* Label2;
    TRxSpinEdit* BeginNumEd;
    QLabel* Label3;
    TRxSpinEdit* NumSchritteEd;
    TBitBtn* RenameBtn;
    QLabel* Label4;
    TRxSpinEdit* DezEd;
    TMemo* Memo1;

    void OpenBtnClick(QObject* Sender);
    void ClearListBtnClick(QObject* Sender);
    void RemoveBtnClick(QObject* Sender);
    void MoveDownBtnClick(QObject* Sender);
    void MoveUpBtnClick(QObject* Sender);
    void ListView1Change(TListView* Sender, std::size_t Item, ChangeKind Change);
    void RenameBtnClick(QObject* Sender);

    // Centred on the work area at the first show, maximised or minimised when the system asks.
    void showAtStart();

    // The file system seam of the rename; the system's own mover unless a test sets another.
    void setFileMover(FileMover* mover) { mover_ = mover ? mover : &systemMover_; }

    // A run is going on: between two renames the window draws itself and answers the desktop,
    // and user input waits until it is over.
    bool renaming() const { return renaming_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A close asked for during a run is held until the run is over.
    void closeEvent(QCloseEvent* event) override;

private:
    void layoutBands();
    void bindControls();
    bool clickFirstCancelButton();

    std::u16string baseName() override;
    double firstNumber() override;
    double step() override;
    double digitCount() override;
    void clearLog() override;
    void appendLogLine(std::u16string_view line) override;
    void messageBox(std::u16string_view text, std::u16string_view caption, unsigned flags) override;

    SystemFileMover systemMover_;
    FileMover* mover_ = &systemMover_;
    bool renaming_ = false;
    bool closeHeld_ = false;
};

extern TMainForm* MainForm;

} // namespace quorbel
