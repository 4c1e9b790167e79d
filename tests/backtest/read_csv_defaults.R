# Reads every CSV file of a backtest run with R's read.csv and its defaults, and says
# where the columns or the rows differ from the file's header and lines.
#   Rscript read_csv_defaults.R FOLDER
# Ends with status 1 when there is any fault.
folder <- commandArgs(trailingOnly = TRUE)[1]
faults <- 0
for (file in sort(list.files(folder, pattern = "\\.csv$", full.names = TRUE))) {
  lines <- readLines(file)
  header <- strsplit(lines[1], ",", fixed = TRUE)[[1]]
  frame <- tryCatch(read.csv(file), error = function(e) conditionMessage(e))
  if (is.character(frame)) {
    cat(basename(file), ": read.csv fails: ", frame, "\n", sep = "")
    faults <- faults + 1
    next
  }
  if (!identical(names(frame), header)) {
    cat(basename(file), ": read.csv reads the columns ", paste(head(names(frame), 3), collapse = ","), "\n", sep = "")
    faults <- faults + 1
  }
  if (nrow(frame) != length(lines) - 1) {
    cat(basename(file), ": read.csv reads ", nrow(frame), " rows of ", length(lines) - 1, " lines\n", sep = "")
    faults <- faults + 1
  }
}
quit(status = if (faults > 0) 1 else 0)
