;;; quorvel-mode.el --- Quorvel animation-set descriptions  -*- lexical-binding: t -*-
;; SPDX-License-Identifier: Zlib

;;; Commentary:
;; A major mode for Quorvel descriptions (hero.a): highlighting, // comments,
;; and quorvel-lsp for eglot.  A .a file is also a static library, so a file
;; is taken as a description by its content: its first line that is neither
;; blank nor a comment begins with a statement.
;;
;;   (require 'quorvel-mode)
;;   (add-hook 'quorvel-mode-hook #'eglot-ensure)

;;; Code:

(defconst quorvel-statements
  '("Symbol" "PictureSizePixels" "PictureSizeBytes" "PictureBPP" "Position"
    "BoundingBox" "Animation" "Frame" "Next" "End")
  "The statements of a description.")

(defconst quorvel--start-regexp
  (concat "\\`\\(?:[ \t\r]*\\(?://.*\\)?\n\\)*[ \t\r]*"
          (regexp-opt quorvel-statements) "\\(?:[^A-Za-z0-9_]\\|\\'\\)")
  "A description's first statement, after blank and comment lines.")

(defconst quorvel-font-lock-keywords
  `((,(concat "\\_<" (regexp-opt quorvel-statements) "\\_>") . font-lock-keyword-face)
    ("\\_<Symbol[ \t]+\\([A-Za-z_][A-Za-z0-9_]*\\)" 1 font-lock-variable-name-face)
    ("\\_<Animation[ \t]+-?[0-9]+[ \t]*//[ \t\f\v]*\\(.*?\\)[ \t\r\f\v]*$" 1 font-lock-function-name-face t)
    ("-?[0-9]+" . font-lock-constant-face)
    ("[^ \t\r\nA-Za-z0-9_\"/-]" . font-lock-warning-face))
  "Statements, the Symbol's name, animation names, numbers, stray characters.")

(defvar quorvel-mode-syntax-table
  (let ((table (make-syntax-table)))
    (modify-syntax-entry ?/ ". 12" table)
    (modify-syntax-entry ?\n ">" table)
    (modify-syntax-entry ?_ "_" table)
    (modify-syntax-entry ?- "." table)
    table)
  "Syntax table for `quorvel-mode'.")

;;;###autoload
(define-derived-mode quorvel-mode prog-mode "Quorvel"
  "Major mode for Quorvel animation-set descriptions."
  (setq-local comment-start "// ")
  (setq-local comment-end "")
  (setq-local comment-start-skip "//+[ \t]*")
  (setq-local font-lock-defaults '(quorvel-font-lock-keywords)))

;;;###autoload
(defun quorvel-description-p ()
  "Non-nil when the buffer visits a .a file that begins as a description."
  (and buffer-file-name
       (string-match-p "\\.a\\'" buffer-file-name)
       (save-excursion
         (goto-char (point-min))
         (let ((case-fold-search nil))
           (looking-at quorvel--start-regexp)))))

;;;###autoload
(add-to-list 'magic-mode-alist '(quorvel-description-p . quorvel-mode))

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(quorvel-mode "quorvel-lsp")))

(provide 'quorvel-mode)
;;; quorvel-mode.el ends here
