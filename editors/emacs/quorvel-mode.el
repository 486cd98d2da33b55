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
    ;; A comment right after an Animation's number names the animation.
    ("\\_<Animation[ \t]+-?[0-9]+[ \t]*//[ \t\f\v]*\\(.*?\\)[ \t\r\f\v]*$" 1 font-lock-function-name-face t)
    ("\\(?:-\\|\\_<\\)[0-9]+" . font-lock-constant-face)
    ("\\\\$" . font-lock-builtin-face)
    ;; What belongs to no token: the compiler copies it ahead of its output.
    ("[^ \t\r\nA-Za-z0-9_\"]" . font-lock-warning-face))
  "Statements, the Symbol's name, animation names, numbers, stray characters.
Each applies where none before it did: a minus before a digit is a number's.")

(defvar quorvel-mode-syntax-table
  (let ((table (make-syntax-table)))
    (modify-syntax-entry ?/ ". 12" table)
    (modify-syntax-entry ?\n ">" table)
    (modify-syntax-entry ?_ "_" table)
    (modify-syntax-entry ?- "." table)
    table)
  "Syntax table for `quorvel-mode'.")

(defun quorvel--syntax-propertize (start end)
  "Two quotes after a string's text close it together, as the compiler reads them."
  (goto-char start)
  (while (re-search-forward "\"\"" end t)
    (when (nth 3 (save-excursion (syntax-ppss (- (point) 2))))
      (put-text-property (1- (point)) (point) 'syntax-table (string-to-syntax ".")))
    (goto-char (1- (point)))))

;;;###autoload
(define-derived-mode quorvel-mode prog-mode "Quorvel"
  "Major mode for Quorvel animation-set descriptions."
  (setq-local comment-start "// ")
  (setq-local comment-end "")
  (setq-local comment-start-skip "//+[ \t]*")
  (setq-local syntax-propertize-function #'quorvel--syntax-propertize)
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
