;;; eglot_check.el --- quorvel-lsp in Emacs through Eglot  -*- lexical-binding: t -*-
;; SPDX-License-Identifier: Zlib

;; Run by eglot_check.sh in `emacs --batch' set up with the ~/.emacs of
;; doc/editors.md: sprites/bat.a visited, Eglot started by its hook, a
;; mistake typed in, its diagnostic where the compiler stops, the
;; definition, references and hover as Eglot gets them, then the mistake
;; mended and the diagnostic gone.

(require 'cl-lib)
(defvar eglot-check--lines nil)
(defvar eglot-check--checks 0)
(defvar eglot-check--failures 0)

(defun eglot-check--ok (ok what)
  (setq eglot-check--checks (1+ eglot-check--checks))
  (unless ok
    (setq eglot-check--failures (1+ eglot-check--failures))
    (push (concat "FAIL: " what) eglot-check--lines))
  ok)

(defun eglot-check--wait (seconds pred)
  "Let the server's answers and the timers in until PRED holds or SECONDS pass."
  (let ((end (+ (float-time) seconds)))
    (while (and (not (funcall pred)) (< (float-time) end))
      (accept-process-output nil 0.05))
    (funcall pred)))

(defun eglot-check--line-of (prefix)
  (save-excursion
    (goto-char (point-min))
    (re-search-forward (concat "^" (regexp-quote prefix)))
    (line-beginning-position)))

(defun eglot-check--changed ()
  "What Emacs's idle timers do once the author stops typing, which batch
mode never is: the change sent, Flymake asked again."
  (eglot--signal-textDocument/didChange)
  (flymake-start))

(defun eglot-check--errors ()
  (flymake-diagnostics (point-min) (point-max)))

(defun eglot-check--run ()
  (find-file "bat.a")
  ;; eglot-ensure starts the server once the command loop runs; in batch
  ;; mode that is here.
  (run-hooks 'post-command-hook)
  (eglot-check--ok (eq major-mode 'quorvel-mode) (format "bat.a is in %s" major-mode))
  (when (eglot-check--ok (eglot-check--wait 10 (lambda () (eglot-current-server)))
                         "Eglot started no server for bat.a")
    (let* ((frame (eglot-check--line-of "Frame 1 4 1 "))
           (good (buffer-substring frame (save-excursion (goto-char frame) (line-end-position))))
           (position (eglot-check--line-of "Position 1 ")))
      ;; The mistake: a word after a complete frame.
      (goto-char (+ frame (length "Frame 1 4 1")))
      (insert " oops")
      (eglot-check--changed)
      (when (eglot-check--ok (eglot-check--wait 10 (lambda () (eglot-check--errors))) "no diagnostic for the mistake")
        (let ((d (car (eglot-check--errors))))
          (eglot-check--ok (= (flymake-diagnostic-beg d) (+ frame (length "Frame 1 4 1 ")))
                           (format "the diagnostic begins at %d, the mistake at %d" (flymake-diagnostic-beg d)
                                   (+ frame (length "Frame 1 4 1 "))))
          (eglot-check--ok (and (eq (flymake-diagnostic-type d) 'eglot-error)
                                (string-match-p "oops" (flymake-diagnostic-text d)))
                           (format "the diagnostic: %S %S" (flymake-diagnostic-type d) (flymake-diagnostic-text d)))))
      ;; After a character outside ASCII (two bytes, one UTF-16 unit), the
      ;; error still begins at the word.
      (goto-char (+ frame (length "Frame 1 4 1")))
      (insert " \u00e9")
      (eglot-check--changed)
      (let ((word (+ frame (length "Frame 1 4 1 \u00e9 "))))
        (eglot-check--ok (eglot-check--wait
                          10 (lambda () (cl-some (lambda (d) (and (eq (flymake-diagnostic-type d) 'eglot-error)
                                                                  (= (flymake-diagnostic-beg d) word)))
                                                 (eglot-check--errors))))
                         (format "after the \u00e9, no error at %d: %S" word
                                 (mapcar #'flymake-diagnostic-beg (eglot-check--errors)))))
      (goto-char (+ frame (length "Frame 1 4 1")))
      (delete-char 2)
      ;; Mended.
      (goto-char (+ frame (length "Frame 1 4 1")))
      (delete-char (length " oops"))
      (eglot-check--changed)
      (eglot-check--ok (equal (buffer-substring frame (save-excursion (goto-char frame) (line-end-position))) good)
                       "the line is not mended")
      (eglot-check--ok (eglot-check--wait 10 (lambda () (null (eglot-check--errors))))
                       (format "the mended description keeps %S" (eglot-check--errors)))
      ;; Definition: from the frame's position argument to Position 1.
      (goto-char (+ frame (length "Frame 1 4 ")))
      (let ((xref-prompt-for-identifier nil))
        (call-interactively #'xref-find-definitions))
      (eglot-check--ok (= (line-beginning-position) position)
                       (format "M-. went to line %d, not %d" (line-number-at-pos) (line-number-at-pos position)))
      ;; References: from Position 1 to the frame (Eglot asks for the
      ;; declaration too, so Position 1 itself comes first).
      (goto-char (+ position (length "Position ")))
      (let ((refs (xref-backend-references (xref-find-backend) (xref-backend-identifier-at-point (xref-find-backend)))))
        (eglot-check--ok (equal (mapcar (lambda (x) (xref-file-location-line (xref-item-location x))) refs)
                                (list (line-number-at-pos position) (line-number-at-pos frame)))
                         (format "references of Position 1: %S" (mapcar #'xref-item-summary refs))))
      ;; Hover on the frame.
      (goto-char frame)
      (let ((hover (jsonrpc-request (eglot-current-server) :textDocument/hover
                                    (eglot--TextDocumentPositionParams))))
        (let ((text (format "%S" (plist-get hover :contents))))
          (eglot-check--ok (and (string-match-p "picture 1" text) (string-match-p "4 ticks" text))
                           (concat "hover: " text)))))))

(defun eglot-check (result)
  (condition-case err
      (eglot-check--run)
    (error (eglot-check--ok nil (format "the check stopped: %S" err))))
  (push (format "emacs-eglot: %d checks, %d failed" eglot-check--checks eglot-check--failures) eglot-check--lines)
  (with-temp-file result
    (insert (mapconcat #'identity (reverse eglot-check--lines) "\n") "\n")))
